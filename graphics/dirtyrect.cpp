// Dirty rectangles: the areas changed since each of the three framebuffer
// pages was last composed. Every added rectangle goes into all three lists;
// the merger composes the current list, then DirtyRectFlip frees it and moves
// on to the list of the next page.
#include <array>
#include <vector>

#include "graphics/graphics_assert.h"
#include "graphics/layers.h"
#include "graphics/layers_internal.h"

namespace {

std::array<DIRTYRECT_T, NUM_DIRTY_RECTS> m_pool;
DIRTYRECT_T *m_pFree = nullptr;
std::array<DIRTYRECT_T *, NUM_DIRTY_LISTS> m_lists{};
U32 m_curList = 0;
BOOL m_isEnabled = TRUE;
BOOL m_isDebug = FALSE;
BOOL m_isInitialised = FALSE;

// Scratch for DirtyRectFixup: the current list as an array in list order.
std::vector<DIRTYRECT_T *> m_fixup;

void ensureInit() {
  if (!m_isInitialised) DirtyRectInit();
}

DIRTYRECT_T *_DirtyRectAlloc() {
  if (m_pFree == nullptr) GraphicsAssertFail("\"No free dirty rectangles!\" && 0", "dirtyrect", __LINE__, "_DirtyRectAlloc");
  DIRTYRECT_T *p = m_pFree;
  m_pFree = p->pNext;
  p->pNext = nullptr;
  return p;
}

void _DirtyRectFree(DIRTYRECT_T *p) {
  p->pNext = m_pFree;
  m_pFree = p;
}

void _DirtyRectAddNew(S32 left, S32 top, S32 right, S32 bottom) {
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > gScreenWidth - 1) right = gScreenWidth - 1;
  if (bottom > gScreenHeight - 1) bottom = gScreenHeight - 1;
  if (right < left || bottom < top) return;
  // Take all three records first, so a pool that runs dry stops the program
  // before any list holds a partial entry.
  for (U32 i = 0; i < NUM_DIRTY_LISTS; ++i) {
    DIRTYRECT_T *p = _DirtyRectAlloc();
    p->rect = GFX_RECT_T{left, top, right, bottom};
    p->pNext = m_lists[i];
    m_lists[i] = p;
  }
}

void checkInScreen(const GFX_RECT_T &r) {
  GRAPHICS_ASSERT((r.Left >= 0) && (r.Left < gScreenWidth));
  GRAPHICS_ASSERT((r.Top >= 0) && (r.Top < gScreenHeight));
  GRAPHICS_ASSERT((r.Right >= 0) && (r.Right < gScreenWidth));
  GRAPHICS_ASSERT((r.Bottom >= 0) && (r.Bottom < gScreenHeight));
}

}  // namespace

BOOL GfxRectDoesIntersect(const GFX_RECT_T *pRect1, const GFX_RECT_T *pRect2) {
  const GFX_RECT_T &a = *pRect1;
  const GFX_RECT_T &b = *pRect2;
  const bool x = (a.Left <= b.Left && b.Left <= a.Right) || (b.Left <= a.Left && a.Left <= b.Right);
  const bool y = (a.Top <= b.Top && b.Top <= a.Bottom) || (b.Top <= a.Top && a.Top <= b.Bottom);
  return (x && y) ? TRUE : FALSE;
}

void GfxRectUnion(GFX_RECT_T *pRect1, const GFX_RECT_T *pRect2) {
  if (pRect2->Left < pRect1->Left) pRect1->Left = pRect2->Left;
  if (pRect2->Top < pRect1->Top) pRect1->Top = pRect2->Top;
  if (pRect2->Right > pRect1->Right) pRect1->Right = pRect2->Right;
  if (pRect2->Bottom > pRect1->Bottom) pRect1->Bottom = pRect2->Bottom;
}

void DirtyRectInit(void) {
  if (m_isInitialised) return;
  m_pFree = nullptr;
  for (U32 i = NUM_DIRTY_RECTS; i-- > 0;) _DirtyRectFree(&m_pool[i]);
  m_lists.fill(nullptr);
  m_curList = 0;
  m_isEnabled = TRUE;
  m_isDebug = FALSE;
  m_fixup.reserve(NUM_DIRTY_RECTS);
  m_isInitialised = TRUE;
}

void DirtyRectAdd(S32 left, S32 top, S32 right, S32 bottom) {
  ensureInit();
  if (!m_isEnabled) return;
  _DirtyRectAddNew(left, top, right, bottom);
}

void DirtyRectAddFromRect(const GFX_RECT_T *pRect) {
  DirtyRectAdd(pRect->Left, pRect->Top, pRect->Right, pRect->Bottom);
}

// Merges intersecting rectangles of the current list until no two share a
// pixel. The result is the one of the plain rule "take each rectangle from
// the head; at the first later one that intersects it, grow it by that one,
// drop that one and start again from the head": after a merge only the grown
// rectangle can meet one of the rectangles before it (those were already
// checked against every other one), so the restart is made directly at the
// first earlier rectangle that meets the grown one.
void DirtyRectFixup(void) {
  ensureInit();
  DIRTYRECT_T *head = m_lists[m_curList];
  if (head == nullptr) return;
  std::vector<DIRTYRECT_T *> &v = m_fixup;
  v.clear();
  for (DIRTYRECT_T *p = head; p != nullptr; p = p->pNext) v.push_back(p);
  const size_t n = v.size();
  size_t i = 0;
  while (i < n) {
    if (v[i] == nullptr) {
      ++i;
      continue;
    }
    GFX_RECT_T &cur = v[i]->rect;
    bool merged = false;
    for (size_t j = i + 1; j < n; ++j) {
      if (v[j] == nullptr || !GfxRectDoesIntersect(&cur, &v[j]->rect)) continue;
      GfxRectUnion(&cur, &v[j]->rect);
      checkInScreen(cur);
      _DirtyRectFree(v[j]);
      v[j] = nullptr;
      merged = true;
      break;
    }
    if (!merged) {
      ++i;
      continue;
    }
    // Restart: the first earlier rectangle meeting the grown one takes it.
    for (;;) {
      size_t k = 0;
      for (; k < i; ++k) {
        if (v[k] != nullptr && GfxRectDoesIntersect(&v[k]->rect, &v[i]->rect)) break;
      }
      if (k == i) break;
      GfxRectUnion(&v[k]->rect, &v[i]->rect);
      checkInScreen(v[k]->rect);
      _DirtyRectFree(v[i]);
      v[i] = nullptr;
      i = k;
    }
    // Go on scanning the later rectangles of the grown one at position i.
  }
  // Relink the survivors in their order.
  DIRTYRECT_T *newHead = nullptr;
  DIRTYRECT_T **ppTail = &newHead;
  for (DIRTYRECT_T *p : v) {
    if (p == nullptr) continue;
    *ppTail = p;
    ppTail = &p->pNext;
  }
  *ppTail = nullptr;
  m_lists[m_curList] = newHead;
}

DIRTYRECT_T *DirtyRectGetFirst(void) {
  ensureInit();
  if (!m_isEnabled) return nullptr;
  return m_lists[m_curList];
}

void DirtyRectFlip(void) {
  ensureInit();
  if (!m_isEnabled) return;
  DIRTYRECT_T *p = m_lists[m_curList];
  while (p != nullptr) {
    DIRTYRECT_T *next = p->pNext;
    _DirtyRectFree(p);
    p = next;
  }
  m_lists[m_curList] = nullptr;
  m_curList = (m_curList + 1) % NUM_DIRTY_LISTS;
}

void DirtyRectEnable(BOOL isEnabled) {
  ensureInit();
  m_isEnabled = isEnabled ? TRUE : FALSE;
}

BOOL DirtyRectIsEnabled(void) {
  ensureInit();
  return m_isEnabled;
}

void DirtyRectDebugEnable(BOOL isEnabled) {
  ensureInit();
  if (!m_isEnabled) return;
  const BOOL wasOn = m_isDebug;
  m_isDebug = isEnabled ? TRUE : FALSE;
  if (wasOn && !m_isDebug) _DirtyRectAddNew(0, 0, gScreenWidth - 1, gScreenHeight - 1);
}

BOOL DirtyRectIsDebugEnabled(void) {
  ensureInit();
  return m_isDebug;
}

void DirtyRectResetForTest(void) {
  m_isInitialised = FALSE;
  DirtyRectInit();
}
