// Function body (selector, limit): waits until an element `selector` matches is in the document
// and laid out (a box with a width and a height), for at most `limit` ms. Gives "found",
// "missing" (nothing matches), "empty" (an element matches but has no box) or "invalid" (not a
// selector). Runs in our own world: the page's scripts cannot see or answer it.
const deadline = Date.now() + limit;
for (;;) {
  let element;
  try {
    element = document.querySelector(selector);
  } catch (error) {
    return "invalid";
  }
  if (element) {
    const box = element.getBoundingClientRect();
    if (box.width > 0 && box.height > 0) return "found";
  }
  if (Date.now() >= deadline) return element ? "empty" : "missing";
  await new Promise((resolve) => setTimeout(resolve, 50));
}
