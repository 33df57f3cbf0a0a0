// Pages laid out as an app: the document is one view tall and the page's main content scrolls
// inside an element of its own. grow() gives that element its content's height, with its
// overflow visible, and the ancestors that would clip it grow with it (fixed ones, and the
// element itself when fixed, become absolute), so that a drawing of the document holds all of
// the content; holds() tells whether the page has undone that since; restore() puts back every
// style and scroll position grow() changed. Prefixed with the scripts that use it; the state
// lives in window.vistrelGrown.
var vistrelInnerScroller = {
  // The scrolling element that holds the page's main content, or null: the element named
  // for the drawing (target()) where it scrolls itself; else only where the document
  // itself does not scroll, an element that scrolls vertically, covers more than half the view
  // each way, and holds content at least half a view and half its own height taller than
  // its box. Of several, the one covering the most of the view; a sidebar, a code block or a
  // table keeps its own scrolling.
  find() {
    const root = document.documentElement, body = document.body;
    if (!root || !body) return null;
    const target = this.target();
    if (target && target.scrollHeight > target.clientHeight + 1 &&
        /auto|scroll|overlay/.test(getComputedStyle(target).overflowY)) {
      return target;
    }
    const width = innerWidth, height = innerHeight;
    if (root.scrollHeight > height + 4) return null;
    let best = null, cover = 0;
    for (const element of [body, ...body.querySelectorAll('*')]) {
      const extra = element.scrollHeight - element.clientHeight;
      if (extra < height / 2 || element.scrollHeight < 1.5 * element.clientHeight) continue;
      if (!/auto|scroll|overlay/.test(getComputedStyle(element).overflowY)) continue;
      const box = element.getBoundingClientRect();
      const seen_width = Math.min(box.right, width) - Math.max(box.left, 0);
      const seen_height = Math.min(box.bottom, height) - Math.max(box.top, 0);
      if (seen_width <= width / 2 || seen_height <= height / 2) continue;
      if (seen_width * seen_height > cover) {
        best = element;
        cover = seen_width * seen_height;
      }
    }
    return best;
  },

  // The element drawn_element.js named, when it is there: it is grown first where its own
  // content scrolls inside it, whether the document scrolls or not.
  target() {
    if (!window.vistrelTarget) return null;
    try {
      return document.querySelector(window.vistrelTarget);
    } catch (e) {
      return null;
    }
  },

  // That element's border box in CSS pixels from the document's top left, [x, y, width,
  // height]; [] when it is not there.
  targetBox() {
    const target = this.target();
    if (!target) return [];
    const box = target.getBoundingClientRect();
    return [box.left + scrollX, box.top + scrollY, box.width, box.height];
  },

  // True when an element was grown. Anything failing on the way is put back and gives false.
  grow() {
    this.restore();
    try {
      const scroller = this.find();
      if (!scroller) return false;
      const grown = window.vistrelGrown;
      const keep = (element) => grown.push({ element, style: element.getAttribute('style'),
                                             top: element.scrollTop, left: element.scrollLeft });
      const set = (element, name, value) => element.style.setProperty(name, value, 'important');
      // `clip`, not `hidden`: next to a `hidden` the other direction's `visible` counts as `auto`.
      const open = (element, computed) => {
        if (computed.overflowX !== 'visible') set(element, 'overflow-x', 'clip');
        set(element, 'overflow-y', 'visible');
        set(element, 'max-height', 'none');
        set(element, 'flex-shrink', '0');
      };
      // A fixed element adds nothing to the document's height, however tall: made absolute where
      // it stands, at the width it has there, it does.
      const unfix = (element, computed) => {
        if (computed.position !== 'fixed') return;
        const before = element.getBoundingClientRect();
        set(element, 'position', 'absolute');
        // Still a stacking context, in the layer it was in (z-index 0 paints where auto does).
        if (computed.zIndex === 'auto') set(element, 'z-index', '0');
        set(element, 'box-sizing', 'border-box');
        set(element, 'width', before.width + 'px');
        set(element, 'right', 'auto');
        set(element, 'bottom', 'auto');
        const now = element.getBoundingClientRect();
        const dx = before.left - now.left, dy = before.top - now.top;
        if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5) return;
        const moved = getComputedStyle(element);
        set(element, 'left', (parseFloat(moved.left) + dx) + 'px');
        set(element, 'top', (parseFloat(moved.top) + dy) + 'px');
      };
      const computed = getComputedStyle(scroller);
      const height = scroller.scrollHeight + parseFloat(computed.borderTopWidth) +
                     parseFloat(computed.borderBottomWidth);
      keep(scroller);
      grown[0].height = height;
      open(scroller, computed);
      unfix(scroller, computed);
      set(scroller, 'box-sizing', 'border-box');
      set(scroller, 'height', height + 'px');
      set(scroller, 'min-height', height + 'px');
      // Ancestors with a fixed or viewport-based height, a clip of their own, or fixed.
      for (let a = scroller.parentElement; a; a = a.parentElement) {
        const style = getComputedStyle(a);
        const holds = a.getBoundingClientRect().bottom >= scroller.getBoundingClientRect().bottom - 0.5;
        if (style.overflowY === 'visible' && holds && style.position !== 'fixed') continue;
        keep(a);
        open(a, style);
        unfix(a, style);
        set(a, 'height', 'auto');
        if (style.position === 'absolute') set(a, 'bottom', 'auto');
      }
      return true;
    } catch (e) {
      this.restore();
      return false;
    }
  },

  // Whether the grown element is still as grow() left it: in the document, its box of the
  // height set, holding all of its content. A page that puts its own styles back, or draws the
  // element anew, undoes the growth. "none" when nothing was grown, else "held" or "lost".
  holds() {
    const grown = window.vistrelGrown || [];
    if (grown.length === 0) return 'none';
    const { element, height } = grown[0];
    if (!element.isConnected) return 'lost';
    const box = element.getBoundingClientRect().height;
    return Math.abs(box - height) < 1 && element.scrollHeight <= element.clientHeight + 1
               ? 'held' : 'lost';
  },

  restore() {
    const grown = window.vistrelGrown || [];
    window.vistrelGrown = [];
    for (const g of grown.slice().reverse()) this.putBackStyle(g.element, g.style);
    for (const g of grown) {
      g.element.scrollTop = g.top;
      g.element.scrollLeft = g.left;
    }
  },

  // Gives `element` its style attribute `style` again (null: none), for every script that
  // changed styles for a drawing.
  putBackStyle(element, style) {
    // Read first: the engine brings the attribute up to date with changed styles lazily, and
    // removing one that is behind leaves an empty attribute.
    element.getAttribute('style');
    if (style === null) element.removeAttribute('style');
    else element.setAttribute('style', style);
  },
};
