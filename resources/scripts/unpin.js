// Puts back what pin_and_measure.js changed, the grown scroller last.
(() => {
  for (const p of window.vistrelPinned || []) {
    // Read first: the engine brings the attribute up to date with changed styles lazily, and
    // removing one that is behind leaves an empty attribute.
    p.element.getAttribute('style');
    if (p.style === null) p.element.removeAttribute('style');
    else p.element.setAttribute('style', p.style);
  }
  window.vistrelPinned = [];
  vistrelInnerScroller.restore();
})()
