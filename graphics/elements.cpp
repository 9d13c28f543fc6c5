// Drawing elements: for each element identifier the box drawn in the current
// frame (cur) and the box of the last frame in which it was drawn (prev), so
// that a screen can erase exactly what the element showed before.
#include <array>

#include "graphics/graphics_assert.h"
#include "graphics/layers.h"
#include "graphics/layers_internal.h"

namespace {

std::array<DRAWELEMENT_T, NUM_ELEMENTS> m_pool;
// Each bucket heads a chain linked through pNext, the same field that links the free list, so an
// element sits in one or the other.
std::array<DRAWELEMENT_T *, ELE_HASH_SIZE> m_hash{};
DRAWELEMENT_T *m_pFree = nullptr;
U32 m_idCounter = 10000;
BOOL m_isInitialised = FALSE;

// Left at the screen width marks a box as empty, since no visible pixel lies there; isEmpty looks
// at Left alone.
GFX_RECT_T emptyRect() { return GFX_RECT_T{gScreenWidth, 0, 0, 0}; }
bool isEmpty(const GFX_RECT_T &r) { return r.Left >= gScreenWidth; }

void freeAll() {
  m_hash.fill(nullptr);
  m_pFree = nullptr;
  // Counting down leaves m_pool[0] at the head, so elements are handed out in pool order.
  for (U32 i = NUM_ELEMENTS; i-- > 0;) {
    m_pool[i].pNext = m_pFree;
    m_pFree = &m_pool[i];
  }
}

void ensureInit() {
  if (m_isInitialised) return;
  freeAll();
  m_idCounter = 10000;
  m_isInitialised = TRUE;
}

DRAWELEMENT_T *_ElementAlloc() {
  if (m_pFree == nullptr) GraphicsAssertFail("\"No free elements!\" && 0", "elements", __LINE__, "_ElementAlloc");
  DRAWELEMENT_T *p = m_pFree;
  m_pFree = p->pNext;
  p->pNext = nullptr;
  return p;
}

DRAWELEMENT_T *find(U32 id) {
  for (DRAWELEMENT_T *p = m_hash[ELEHASH(id)]; p != nullptr; p = p->pNext) {
    if (p->id == id) return p;
  }
  return nullptr;
}

}  // namespace

U32 ElementGetNewId(void) {
  ensureInit();
  ++m_idCounter;
  if (m_idCounter == 0xFFFFFFFFu || m_idCounter <= ELEMENTID_STATIC_END) m_idCounter = 10000;
  return m_idCounter;
}

// Forgets every box at once, but the identifier counter runs on, so new identifiers do not restart
// at 10001.
void ElementResetAll(void) {
  ensureInit();
  freeAll();
}

void ElementUpdate(U32 id, S32 left, S32 top, S32 right, S32 bottom) {
  const GFX_RECT_T r{left, top, right, bottom};
  ElementUpdateFromRect(id, &r);
}

void ElementUpdateFromRect(U32 id, const GFX_RECT_T *pRect) {
  ensureInit();
  if (id == ELEMENTID_INVALID || pRect == nullptr) return;
  DRAWELEMENT_T *p = find(id);
  if (p == nullptr) {
    p = _ElementAlloc();
    p->id = id;
    p->prev = emptyRect();
    p->cur = *pRect;
    p->pNext = m_hash[ELEHASH(id)];
    m_hash[ELEHASH(id)] = p;
    return;
  }
  // Several draws in one frame add up to one enclosing box: columns 10 to 20 and then 30 to 40
  // give 10 to 40.
  if (!isEmpty(p->cur)) {
    GfxRectUnion(&p->cur, pRect);
  } else {
    p->cur = *pRect;
  }
}

void ElementFillPrevRect(U32 id, U16 rgbColour, U16 layer) {
  ensureInit();
  if (id == ELEMENTID_INVALID) return;
  const DRAWELEMENT_T *p = find(id);
  if (p == nullptr || isEmpty(p->prev)) return;
  GFX_RECT_T r = p->prev;
  if (r.Left < 0) r.Left = 0;
  if (r.Top < 0) r.Top = 0;
  if (r.Right > gScreenWidth - 1) r.Right = gScreenWidth - 1;
  // A layer holds two screen heights of rows, so the box may reach into the second;
  // DirtyRectAddFromRect below trims its copy to the visible screen.
  if (r.Bottom > 2 * gScreenHeight - 1) r.Bottom = 2 * gScreenHeight - 1;
  U16 *pLayer = LayerGetBuffer(layer);
  for (S32 y = r.Top; y <= r.Bottom; ++y) {
    U16 *pRow = pLayer + (size_t)y * (size_t)gScreenWidth;
    for (S32 x = r.Left; x <= r.Right; ++x) pRow[x] = rgbColour;
  }
  DirtyRectAddFromRect(&p->prev);
}

BOOL ElementGetPrevRect(U32 id, GFX_RECT_T *pRetRect) {
  ensureInit();
  if (id == ELEMENTID_INVALID || pRetRect == nullptr) return FALSE;
  const DRAWELEMENT_T *p = find(id);
  if (p == nullptr || isEmpty(p->prev)) return FALSE;
  *pRetRect = p->prev;
  return TRUE;
}

void ElementFlip(void) {
  ensureInit();
  for (DRAWELEMENT_T *head : m_hash) {
    for (DRAWELEMENT_T *p = head; p != nullptr; p = p->pNext) {
      // An element not drawn in this frame keeps its older prev, the box it last showed; copying
      // an empty cur over it would lose that.
      if (isEmpty(p->cur)) continue;
      p->prev = p->cur;
      p->cur = emptyRect();
    }
  }
}

void ElementResetForTest(void) {
  m_isInitialised = FALSE;
  ensureInit();
}
