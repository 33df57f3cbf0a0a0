// The width of a classic vertical scroll bar: what the viewport has beyond the content.
String(Math.max(0, innerWidth - (document.scrollingElement || document.documentElement).clientWidth))
