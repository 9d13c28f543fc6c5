// Dirty rectangles: the areas changed since each of the three framebuffer
// pages was last composed. Every added rectangle goes into all three lists;
// the merger composes the current list, then DirtyRectFlip frees it and moves
// on to the list of the next page.
#include <array>
#include <cstring>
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

// Scratch for DirtyRectFixup: the current list as arrays in list order.
std::vector<DIRTYRECT_T *> m_fixup;

typedef S32 LANES4 __attribute__((vector_size(16)));
constexpr S32 kGone = 0x40000000;   // Left of a removed rectangle: meets nothing

// Edges of the rectangles in list order, one array per edge.
struct FixupEdges {
  std::vector<S32> L, T, R, B;
};
FixupEdges m_edges;

inline LANES4 load4(const S32 *p) {
  LANES4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Mask of the four rectangles from j on that meet (l, t, r, b).
inline unsigned meets4(const FixupEdges &e, size_t j, S32 l, S32 t, S32 r, S32 b) {
  const LANES4 m = (load4(&e.L[j]) <= r) & (load4(&e.R[j]) >= l) & (load4(&e.T[j]) <= b) & (load4(&e.B[j]) >= t);
  return (unsigned)(m[0] & 1) | ((unsigned)(m[1] & 1) << 1) | ((unsigned)(m[2] & 1) << 2) | ((unsigned)(m[3] & 1) << 3);
}

inline bool meets1(const FixupEdges &e, size_t j, S32 l, S32 t, S32 r, S32 b) {
  return (bool)((e.L[j] <= r) & (e.R[j] >= l) & (e.T[j] <= b) & (e.B[j] >= t));
}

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
  for (std::vector<S32> *p : {&m_edges.L, &m_edges.T, &m_edges.R, &m_edges.B}) p->reserve(NUM_DIRTY_RECTS + 4);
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
// drop that one and start again from the head":
// - whatever the order of the merges, the rectangles that end up together
//   are the same (two rectangles that meet must end in one, and growing
//   never parts them), so the final rectangles are the same;
// - every merge keeps the one nearer the head, so each final rectangle
//   stands where the member of its group nearest the head stood.
// Here a rectangle takes every later one it meets in one sweep, sweeps again
// while it grows, and is then taken by the first earlier one that meets it,
// which sweeps in turn; then the next rectangle not yet looked at follows.
// The sweeps test four rectangles at a time without branches.
void DirtyRectFixup(void) {
  ensureInit();
  DIRTYRECT_T *head = m_lists[m_curList];
  if (head == nullptr || head->pNext == nullptr) return;
  std::vector<DIRTYRECT_T *> &v = m_fixup;
  FixupEdges &e = m_edges;
  v.clear();
  e.L.clear();
  e.T.clear();
  e.R.clear();
  e.B.clear();
  for (DIRTYRECT_T *p = head; p != nullptr; p = p->pNext) {
    v.push_back(p);
    e.L.push_back(p->rect.Left);
    e.T.push_back(p->rect.Top);
    e.R.push_back(p->rect.Right);
    e.B.push_back(p->rect.Bottom);
  }
  const size_t n = v.size();
  // Pad to whole groups of four with removed rectangles.
  while (e.L.size() % 4 != 0) {
    e.L.push_back(kGone);
    e.T.push_back(0);
    e.R.push_back(0);
    e.B.push_back(0);
  }
  const size_t padded = e.L.size();
  auto take = [&](size_t into, size_t from) {
    GFX_RECT_T a{e.L[into], e.T[into], e.R[into], e.B[into]};
    const GFX_RECT_T b{e.L[from], e.T[from], e.R[from], e.B[from]};
    GfxRectUnion(&a, &b);
    checkInScreen(a);
    e.L[into] = a.Left;
    e.T[into] = a.Top;
    e.R[into] = a.Right;
    e.B[into] = a.Bottom;
    e.L[from] = kGone;
    _DirtyRectFree(v[from]);
    v[from] = nullptr;
  };
  // Positions before 'next' meet no other rectangle.
  for (size_t next = 0; next < n; ++next) {
    if (v[next] == nullptr) continue;
    size_t i = next;
    for (;;) {
      bool grown;
      do {
        grown = false;
        size_t j = i + 1;
        for (; j < padded && j % 4 != 0; ++j) {
          if (meets1(e, j, e.L[i], e.T[i], e.R[i], e.B[i])) {
            take(i, j);
            grown = true;
          }
        }
        for (; j < padded; j += 4) {
          unsigned m = meets4(e, j, e.L[i], e.T[i], e.R[i], e.B[i]);
          while (m != 0) {
            const unsigned lane = (unsigned)__builtin_ctz(m);
            m &= m - 1;
            take(i, j + lane);
            grown = true;
          }
        }
      } while (grown);
      // The first earlier rectangle that meets this one takes it.
      const S32 l = e.L[i], t = e.T[i], r = e.R[i], b = e.B[i];
      size_t k = 0;
      bool found = false;
      for (; k + 4 <= i; k += 4) {
        const unsigned m = meets4(e, k, l, t, r, b);
        if (m != 0) {
          k += (size_t)__builtin_ctz(m);
          found = true;
          break;
        }
      }
      for (; !found && k < i; ++k) {
        if (meets1(e, k, l, t, r, b)) {
          found = true;
          break;
        }
      }
      if (!found) break;
      take(k, i);
      i = k;   // the grown one sweeps again
    }
  }
  // Relink the survivors in their order.
  DIRTYRECT_T *newHead = nullptr;
  DIRTYRECT_T **ppTail = &newHead;
  for (size_t k = 0; k < n; ++k) {
    if (v[k] == nullptr) continue;
    v[k]->rect = GFX_RECT_T{e.L[k], e.T[k], e.R[k], e.B[k]};
    *ppTail = v[k];
    ppTail = &v[k]->pNext;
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
