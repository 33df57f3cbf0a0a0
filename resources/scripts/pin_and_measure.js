// Before a drawing of the whole document: the engine lays fixed elements out against the whole
// document then (a banner at the viewport's bottom lands at the document's end), so they are
// made absolute where a reader sees them at the top of the page; unpin.js puts them back.
// Then gives the document's size and the colour its canvas shows where no content is (the
// root's background, else the body's, which propagates to it; white where both are clear).
(() => {
  const root = document.documentElement;
  if (!root) return null;
  const x = scrollX, y = scrollY;
  const pinned = [];
  for (const element of root.querySelectorAll('*')) {
    if (getComputedStyle(element).position !== 'fixed' || element.getClientRects().length === 0)
      continue;
    pinned.push({ element, rect: element.getBoundingClientRect(),
                  style: element.getAttribute('style') });
  }
  for (const p of pinned) p.element.style.setProperty('position', 'absolute', 'important');
  // Against the initial containing block an absolute element sits where the fixed one did at
  // the top; inside a positioned ancestor it is moved there.
  for (const p of pinned) {
    const now = p.element.getBoundingClientRect();
    const dx = p.rect.left - (now.left + x), dy = p.rect.top - (now.top + y);
    if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5) continue;
    const computed = getComputedStyle(p.element);
    const set = (name, value) => p.element.style.setProperty(name, value, 'important');
    set('box-sizing', 'border-box');
    set('width', now.width + 'px');
    set('height', now.height + 'px');
    set('left', (parseFloat(computed.left) + dx) + 'px');
    set('top', (parseFloat(computed.top) + dy) + 'px');
    set('right', 'auto');
    set('bottom', 'auto');
  }
  window.vistrelPinned = pinned;

  const context = document.createElement('canvas').getContext('2d');
  const rgba = (colour) => {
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
