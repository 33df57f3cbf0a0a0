// Before a drawing of the whole document: where the page's content scrolls inside an element,
// that is grown first (inner_scroller.js). The engine lays fixed elements out against the whole
// document then (a banner at the viewport's bottom lands at the document's end), so they are
// made absolute where a reader sees them at the top of the page, at the size they have there;
// unpin.js puts all of it back. Then gives the document's size and the colour its canvas shows
// where no content is (the root's background, else the body's, which propagates to it; white
// where both are clear).
(() => {
  const root = document.documentElement;
  if (!root) return null;
  vistrelInnerScroller.grow();
  const x = scrollX, y = scrollY;
  const pinned = [];
  for (const element of root.querySelectorAll('*')) {
    if (getComputedStyle(element).position !== 'fixed' || element.getClientRects().length === 0)
      continue;
    pinned.push({ element, rect: element.getBoundingClientRect(),
                  style: element.getAttribute('style') });
  }
  // A size that follows the viewport (height: 100%) would follow the document once absolute:
  // each keeps the size it has on the first screen.
  for (const p of pinned) {
    const set = (name, value) => p.element.style.setProperty(name, value, 'important');
    set('position', 'absolute');
    set('box-sizing', 'border-box');
    set('width', p.rect.width + 'px');
    set('height', p.rect.height + 'px');
  }
  // Against the initial containing block an absolute element sits where the fixed one did at
  // the top; inside a positioned ancestor it is moved there.
  for (const p of pinned) {
    const now = p.element.getBoundingClientRect();
    const dx = p.rect.left - (now.left + x), dy = p.rect.top - (now.top + y);
    if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5) continue;
    const computed = getComputedStyle(p.element);
    const set = (name, value) => p.element.style.setProperty(name, value, 'important');
    set('left', (parseFloat(computed.left) + dx) + 'px');
    set('top', (parseFloat(computed.top) + dy) + 'px');
    set('right', 'auto');
    set('bottom', 'auto');
  }
  window.vistrelPinned = pinned;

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
  return JSON.stringify([root.scrollWidth, root.scrollHeight, ...colour]);
})()
