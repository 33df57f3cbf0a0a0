// Pages laid out as an app: the document is one view tall and the page's main content scrolls
// inside an element of its own. grow() gives that element its content's height, with its
// overflow visible, and the ancestors that would clip it grow with it, so that a drawing of the
// document holds all of the content; restore() puts back every style and scroll position grow()
// changed. Prefixed with the scripts that use it; the state lives in window.vistrelGrown.
var vistrelInnerScroller = {
  // The scrolling element that holds the page's main content, or null: only where the document
  // itself does not scroll, an element that scrolls vertically, covers more than half the view
  // each way, and holds content at least half a view and half its own height taller than
  // its box. Of several, the one covering the most of the view; a sidebar, a code block or a
  // table keeps its own scrolling.
  find() {
    const root = document.documentElement, body = document.body;
    if (!root || !body) return null;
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
      const computed = getComputedStyle(scroller);
      const height = scroller.scrollHeight + parseFloat(computed.borderTopWidth) +
                     parseFloat(computed.borderBottomWidth);
      keep(scroller);
      open(scroller, computed);
      set(scroller, 'box-sizing', 'border-box');
      set(scroller, 'height', height + 'px');
      set(scroller, 'min-height', height + 'px');
      // Ancestors with a fixed or viewport-based height, or a clip of their own.
      for (let a = scroller.parentElement; a; a = a.parentElement) {
        const style = getComputedStyle(a);
        const holds = a.getBoundingClientRect().bottom >= scroller.getBoundingClientRect().bottom - 0.5;
        if (style.overflowY === 'visible' && holds) continue;
        keep(a);
        open(a, style);
        set(a, 'height', 'auto');
        if (style.position === 'absolute' || style.position === 'fixed') set(a, 'bottom', 'auto');
      }
      return true;
    } catch (e) {
      this.restore();
      return false;
    }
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
