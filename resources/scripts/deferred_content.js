// A function body, called with the numbers `limit`, `run`, `walk` (1: take the page through
// its height), `settled` (1: the page finished loading and last had a new view size a while
// ago), and `width` and `height`, the view's size.
//
// Brings in what the page defers: lazy images and frames made eager, the page taken through
// its whole height and back to its top (for scripts that load images as they come into view),
// and so an element its main content scrolls in; then waits for images, made-eager frames and
// web fonts. Keeps its own deadline, `limit` milliseconds, whatever the page does, and stops
// early when stop_deferred_content.js names its `run`; the caller's wait is the hard bound.
// Answers with what is still missing then, as "images frames fonts" (counts of images and
// frames, 1 when fonts are still loading), followed by the addresses of the missing images and
// fonts, one a line. A fourth count is 1 when the page was to be walked but was not seen at
// every position down to its bottom, or its inner scroller's (no rendering updates, or the
// bound came first): what it would have loaded there is not known.
const deadline = performance.now() + limit;
const over = () => performance.now() >= deadline || window.vistrelStoppedRun === run;
const pause = (ms) => new Promise((done) =>
    setTimeout(done, over() ? 0 : Math.min(ms, deadline - performance.now())));
// Past the next rendering update, in which the page's scroll handlers and intersection
// observers see the new position: its animation frame callbacks come first, so the task after.
// Every position must be seen by one, however late it comes (a busy machine is slow to give
// frames; a position passed without one is never seen by the page's observers). Only a view that
// gets no rendering updates at all is walked without them: when the first does not come within
// half the bound (at least 1 s). The first frames of a fresh web process can take over a second
// where the machine's software renderer has never compiled its shaders.
let framesCome;
const frame = async () => {
  const rendered = new Promise((done) =>
      requestAnimationFrame(() => setTimeout(() => done(true), 0)));
  const wait = framesCome === undefined ? Math.max(1000, limit / 2) : framesCome ? limit : 0;
  const came = await Promise.race([rendered, pause(wait).then(() => false)]);
  if (framesCome === undefined) framesCome = came;
};

const frames = [];
let madeEager = 0;
for (const element of document.querySelectorAll('img[loading], iframe[loading]')) {
  if (element.loading !== 'lazy') continue;
  ++madeEager;
  if (element instanceof HTMLIFrameElement) {
    const entry = { loaded: false };
    element.addEventListener('load', () => { entry.loaded = true; }, { once: true });
    frames.push(entry);
    // Let through while the page's own navigations are held.
    try {
      window.webkit.messageHandlers.vistrelLazyFrame.postMessage(
          element.hasAttribute('srcdoc') ? 'about:srcdoc' : element.src);
    } catch (e) {}
  }
  element.loading = 'eager';
}

// A new size of the view reaches the page a little later, and its resize handlers run in the
// rendering update after that: waited for (2 s at most), so that what they do (dialogs, a new
// layout) is done before the drawing. Pictures made eager start loading in that update too.
const sizeDeadline = performance.now() + Math.min(2000, limit / 2);
while (!over() && performance.now() < sizeDeadline &&
       (innerWidth !== width || innerHeight !== height)) {
  await frame();
}
// A settled page that is not walked and had nothing made eager has had that update already.
if (!(settled && !walk && madeEager === 0 && innerWidth === width && innerHeight === height)) {
  await frame();
}
// Whether every position of the walk was seen in a rendering update, down to the bottom.
let walkedThrough = !walk;
if (walk) {
  const root = document.scrollingElement || document.documentElement;
  const step = Math.max(100, innerHeight);
  for (let y = step; !over(); y += step) {
    const bottom = root.scrollHeight - innerHeight;
    if (y - step >= bottom) {
      walkedThrough = framesCome === true;
      break;
    }
    scrollTo(0, Math.min(y, bottom));
    await frame();
  }
  scrollTo(0, 0);
  await frame();
  // Content that scrolls inside an element of its own (inner_scroller.js) is walked there, the
  // way the document is, and put back where the page had it.
  const scroller = vistrelInnerScroller.find();
  if (scroller) {
    window.vistrelWalked = { element: scroller, top: scroller.scrollTop, left: scroller.scrollLeft };
    const view = Math.max(100, scroller.clientHeight);
    let through = false;
    for (let y = view; !over(); y += view) {
      const bottom = scroller.scrollHeight - scroller.clientHeight;
      if (y - view >= bottom) {
        through = framesCome === true;
        break;
      }
      scroller.scrollTop = Math.min(y, bottom);
      await frame();
    }
    walkedThrough = walkedThrough && through;
    scroller.scrollTop = window.vistrelWalked.top;
    scroller.scrollLeft = window.vistrelWalked.left;
    window.vistrelWalked = null;
    await frame();
  }
}

let fontsReady = !document.fonts;
if (document.fonts) document.fonts.ready.then(() => { fontsReady = true; });
// Fonts already in answer in a microtask queued before this one: a page with nothing to wait
// for is not held up by a pause.
await null;
const waiting = () => !fontsReady ||
    Array.from(document.images).some((image) => !image.complete) ||
    frames.some((entry) => !entry.loaded);
while (!over() && waiting()) await pause(20);
// What is still missing: images, made-eager frames, and whether fonts are; then, a line each,
// the addresses of those pictures and of the fonts the page's readable style sheets name, so
// that the caller counts a load it follows itself only once.
const images = Array.from(document.images).filter((image) => !image.complete);
const addresses = images.map((image) => image.currentSrc || image.src);
if (!fontsReady) {
  for (const sheet of Array.from(document.styleSheets)) {
    let rules = [];
    try { rules = Array.from(sheet.cssRules); } catch (e) {}  // another origin's sheet
    for (const rule of rules) {
      if (!(rule instanceof CSSFontFaceRule)) continue;
      const src = rule.style.getPropertyValue('src');
      for (const match of src.matchAll(/url\(\s*(['"]?)(.*?)\1\s*\)/g)) {
        try { addresses.push(new URL(match[2], sheet.href || document.baseURI).href); } catch (e) {}
      }
    }
  }
}
return [[images.length, frames.filter((entry) => !entry.loaded).length, fontsReady ? 0 : 1,
         walkedThrough ? 0 : 1].join(' '), ...addresses].join('\n');
