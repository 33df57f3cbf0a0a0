// The root's size takes in the body's margins; the body's own is larger where it scrolls itself.
(() => {
  const body = document.body, root = document.documentElement;
  if (!body) return null;
  return JSON.stringify([Math.max(body.scrollWidth, root.scrollWidth),
                         Math.max(body.scrollHeight, root.scrollHeight)]);
})()
