// Before a drawing of the whole document: where the page's content scrolls inside an element,
// that is grown first (inner_scroller.js). The engine lays fixed elements out against the whole
// document then (a banner at the viewport's bottom would land at the document's end, a
// full-height sidebar would run its whole length), so each keeps the place and size it has on
// the first screen, in pixels, and stays fixed: it keeps its stacking context, escapes the
// clipping of the ancestors it escapes on screen and adds nothing to the document's size.
// What it has beyond the first screen is clipped away, as the view does. (A fixed element that
// holds grown content has been made absolute by the growth, to lengthen the document.) Sticky
// elements, which stick against the whole document then too, are held where they stick on the
// first screen. unpin.js puts all of it back.
// Then gives the document's size and the colour its canvas shows where no content is (the
// root's background, else the body's, which propagates to it; white where both are clear),
// and the box of the element named for the drawing, when one is (inner_scroller.js).
(() => {
  const root = document.documentElement;
  if (!root) return null;
  vistrelInnerScroller.grow();
  const x = scrollX, y = scrollY;
  // In document order, so that fixed elements come before what they hold.
  const fixed = [];
  // Sticky elements, where they stick now (against the view, or a scroller).
  const sticky = [];
  for (const element of root.querySelectorAll('*')) {
    const computed = getComputedStyle(element);
    const position = computed.position;
    if ((position !== 'fixed' && position !== 'sticky') || element.getClientRects().length === 0) {
      continue;
    }
    const record = () => ({ element, style: element.getAttribute('style'),
                            rect: element.getBoundingClientRect(),
                            stacks: computed.zIndex === 'auto' });
    if (position === 'sticky') {
      // One held by its top or left edge only sticks alike at the document's top. The others
      // are held where they stick at the top of the page: as they do now, where the page is at
      // its top or they are inside a fixed element (which does not scroll); else the engine's
      // sticking against the whole document is as near as any.
      const atTop = (x === 0 && y === 0) || fixed.some((f) => f.element.contains(element));
      if (atTop && (computed.bottom !== 'auto' || computed.right !== 'auto')) {
        sticky.push(record());
      }
      continue;
    }
    fixed.push({ ...record(),
                 box: ['top', 'left', 'width', 'height'].map((name) => computed[name]) });
  }
  const set = (element, name, value) => element.style.setProperty(name, value, 'important');
  // A stacking context of its own, in the layer it was in: z-index 0 paints where auto does.
  const keepStacking = (p) => { if (p.stacks) set(p.element, 'z-index', '0'); };
  for (const p of fixed) {
    const [top, left, width, height] = p.box;
    set(p.element, 'top', top);
    set(p.element, 'left', left);
    set(p.element, 'right', 'auto');
    set(p.element, 'bottom', 'auto');
    set(p.element, 'width', width);
    set(p.element, 'height', height);
    set(p.element, 'min-width', '0');
    set(p.element, 'min-height', '0');
    set(p.element, 'max-width', 'none');
    set(p.element, 'max-height', 'none');
  }
  // Where an element is not where it was (auto margins that centred it between its offsets),
  // it is moved there.
  for (const p of fixed) {
    const now = p.element.getBoundingClientRect();
    const dx = p.rect.left - now.left, dy = p.rect.top - now.top;
    if (Math.abs(dx) < 0.01 && Math.abs(dy) < 0.01) continue;
    const computed = getComputedStyle(p.element);
    set(p.element, 'left', (parseFloat(computed.left) + dx) + 'px');
    set(p.element, 'top', (parseFloat(computed.top) + dy) + 'px');
  }
  // What a fixed element has beyond the view is never seen (a menu running past its bottom, a
  // widget slid out of it): clipped to the first screen. Only where the view is its containing
  // block (no ancestor is), and its own transform, if any, is flat.
  const holdsFixed = (style) => style.transform !== 'none' || style.perspective !== 'none' ||
      style.filter !== 'none' || /^(?!none$)./.test(style.backdropFilter || 'none') ||
      /paint|layout|strict|content/.test(style.contain) ||
      /transform|perspective|filter/.test(style.willChange) ||
      ['translate', 'rotate', 'scale'].some((name) => (style[name] || 'none') !== 'none') ||
      (style.containerType || 'normal') !== 'normal' || style.contentVisibility === 'auto';
  const againstView = (element) => {
    for (let a = element.parentElement; a; a = a.parentElement) {
      if (holdsFixed(getComputedStyle(a))) return false;
    }
    return true;
  };
  // The clip for `p`, or null.
  const viewInBox = (p) => {
    const computed = getComputedStyle(p.element);
    if (computed.clipPath !== 'none' ||
        ['translate', 'rotate', 'scale'].some((name) => (computed[name] || 'none') !== 'none')) {
      return null;
    }
    // From the view to the element's own box: its place before its transform, then that undone.
    const px = (name) => parseFloat(computed[name]);
    let toBox = new DOMMatrix().translate(-(px('left') + px('marginLeft')),
                                          -(px('top') + px('marginTop')));
    if (computed.transform !== 'none') {
      const transform = new DOMMatrix(computed.transform);
      if (!transform.is2D) return null;
      const [ox, oy] = computed.transformOrigin.split(' ').map(parseFloat);
      toBox = new DOMMatrix().translate(ox, oy).multiply(transform).translate(-ox, -oy).inverse()
          .multiply(toBox);
    }
    const corners = [[0, 0], [innerWidth, 0], [innerWidth, innerHeight], [0, innerHeight]]
        .map(([cx, cy]) => toBox.transformPoint(new DOMPoint(cx, cy)));
    if (corners.some((q) => !isFinite(q.x) || !isFinite(q.y))) return null;
    return 'polygon(' + corners.map((q) => q.x + 'px ' + q.y + 'px').join(', ') + ')';
  };
  // The outermost fixed elements: their clip covers the fixed elements inside. All
  // read before any is set, so that the page's style is worked out once.
  const clips = [];
  for (const p of fixed) {
    if (fixed.some((q) => q !== p && q.element.contains(p.element))) continue;
    if (!againstView(p.element)) continue;
    // A transform that cannot be read or undone leaves the element as it is.
    try {
      const clip = viewInBox(p);
      if (clip) clips.push([p, clip]);
    } catch (e) {}
  }
  for (const [p, clip] of clips) set(p.element, 'clip-path', clip);
  // Relative, shifted by what sticking shifts it now; as sticky, a stacking context. Sticky
  // elements inside other sticky ones come after them, so that each is measured inside its
  // ancestors' final places; those of one depth together, in one layout.
  const stickyElements = new Set(sticky.map((s) => s.element));
  const depth = (s) => {
    let count = 0;
    for (let a = s.element.parentElement; a; a = a.parentElement) count += stickyElements.has(a);
    return count;
  };
  const byDepth = [];
  for (const s of sticky) {
    const d = depth(s);
    (byDepth[d] = byDepth[d] || []).push(s);
  }
  for (const level of byDepth) {
    if (!level) continue;
    for (const s of level) {
      set(s.element, 'position', 'relative');
      for (const side of ['top', 'left', 'right', 'bottom']) set(s.element, side, 'auto');
      keepStacking(s);
    }
    const shifts = level.map((s) => {
      const now = s.element.getBoundingClientRect();
      return [s.rect.left - now.left, s.rect.top - now.top];
    });
    level.forEach((s, i) => {
      set(s.element, 'left', shifts[i][0] + 'px');
      set(s.element, 'top', shifts[i][1] + 'px');
    });
  }
  window.vistrelPinned = [...fixed, ...sticky];

  // Computed colours are rgb() or rgba() for every sRGB colour. Only other colour spaces (lab(),
  // color(display-p3 ...)) are turned into bytes by a canvas: a page's first canvas costs a
  // GPU context, most of the fixed cost of a small page's drawing.
  let context = null;
  const rgba = (colour) => {
    const m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:\s*[,/]\s*([\d.]+)(%?))?\s*\)$/
        .exec(colour);
    if (m) {
      const alpha = m[4] === undefined ? 1 : m[5] ? m[4] / 100 : +m[4];
      return [+m[1], +m[2], +m[3], Math.round(Math.min(1, alpha) * 255)];
    }
    context = context || document.createElement('canvas').getContext('2d');
    context.clearRect(0, 0, 1, 1);
    context.fillStyle = 'rgba(0, 0, 0, 0)';
    context.fillStyle = colour;
    context.fillRect(0, 0, 1, 1);
    return context.getImageData(0, 0, 1, 1).data;
  };
  let colour = [255, 255, 255];
  for (const element of [root, document.body]) {
    if (!element) continue;
    const c = rgba(getComputedStyle(element).backgroundColor);
    if (c[3] === 0) continue;
    const a = c[3] / 255;
    colour = [0, 1, 2].map((i) => Math.round(c[i] * a + 255 * (1 - a)));
    break;
  }
  return JSON.stringify([root.scrollWidth, root.scrollHeight, ...colour,
                         ...vistrelInnerScroller.targetBox()]);
})()
