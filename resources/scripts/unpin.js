// Puts back what pin_and_measure.js changed, the grown scroller last.
(() => {
  for (const p of window.vistrelPinned || []) vistrelInnerScroller.putBackStyle(p.element, p.style);
  window.vistrelPinned = [];
  vistrelInnerScroller.restore();
})()
