// The root's size takes in the body's margins; the body's own is larger where it scrolls itself.
// Where the page's content scrolls inside an element, the size the document has once that is
// grown for a drawing (inner_scroller.js), measured and put back in one go, so no frame shows it.
(() => {
  const body = document.body, root = document.documentElement;
  if (!body) return null;
  const size = () => JSON.stringify([Math.max(body.scrollWidth, root.scrollWidth),
                                     Math.max(body.scrollHeight, root.scrollHeight)]);
  if (!vistrelInnerScroller.grow()) return size();
  try {
    return size();
  } finally {
    vistrelInnerScroller.restore();
  }
})()
