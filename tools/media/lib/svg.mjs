// Small SVG building blocks for the media scenes: element helpers that return
// markup strings, a seeded random source so every rerun draws the same art, and
// the timing helpers the films use to move things.

export const FONT = "'DejaVu Sans', sans-serif";
export const MONO = "'DejaVu Sans Mono', monospace";

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
export const esc = (value) => String(value ?? '').replace(/[&<>"']/g, (c) => ENTITIES[c]);

// Numbers are written with at most two decimals so the markup (and the cache keys
// built from it) does not change with floating-point noise.
const num = (v) => (typeof v === 'number' ? String(Math.round(v * 100) / 100) : v);

function attrs(a) {
  let out = '';
  for (const [k, v] of Object.entries(a)) {
    if (v === undefined || v === null || v === false) continue;
    out += ` ${k}="${esc(num(v))}"`;
  }
  return out;
}

export const el = (name, a = {}, children = '') =>
  children === '' ? `<${name}${attrs(a)}/>` : `<${name}${attrs(a)}>${children}</${name}>`;

export const g = (children, a = {}) => el('g', a, children || '<!-- -->');

export const rect = (x, y, w, h, o = {}) =>
  el('rect', {
    x, y, width: Math.max(0, w), height: Math.max(0, h), rx: o.r, fill: o.fill ?? 'none',
    stroke: o.stroke, 'stroke-width': o.sw, opacity: o.opacity, 'fill-opacity': o.fillOpacity,
    'stroke-dasharray': o.dash,
  });

export const circle = (cx, cy, r, o = {}) =>
  el('circle', {
    cx, cy, r, fill: o.fill ?? 'none', stroke: o.stroke, 'stroke-width': o.sw, opacity: o.opacity,
    'stroke-dasharray': o.dash, 'stroke-dashoffset': o.dashOffset, 'stroke-linecap': o.cap,
    transform: o.transform,
  });

export const line = (x1, y1, x2, y2, o = {}) =>
  el('line', {
    x1, y1, x2, y2, stroke: o.stroke ?? '#000', 'stroke-width': o.sw ?? 1, opacity: o.opacity,
    'stroke-linecap': o.cap ?? 'round', 'stroke-dasharray': o.dash,
  });

export const path = (d, o = {}) =>
  el('path', {
    d, fill: o.fill ?? 'none', stroke: o.stroke, 'stroke-width': o.sw, opacity: o.opacity,
    'stroke-linecap': o.cap, 'stroke-linejoin': o.join, 'stroke-dasharray': o.dash,
    'stroke-dashoffset': o.dashOffset, 'fill-opacity': o.fillOpacity,
  });

export function text(x, y, value, o = {}) {
  return el('text', {
    x, y, fill: o.fill ?? '#171a21', 'font-family': o.mono ? MONO : FONT,
    'font-size': o.size ?? 14, 'font-weight': o.weight, 'text-anchor': o.anchor,
    opacity: o.opacity, 'letter-spacing': o.ls, 'xml:space': 'preserve',
  }, esc(value));
}

// Advance widths (thousandths of an em) of DejaVu Sans and DejaVu Sans Bold for
// printable ASCII, read from the fonts' metrics tables, so labels, pills and
// carets line up with the text the renderer draws. Other characters count as
// an average glyph; DejaVu Sans Mono advances 0.602 em for every glyph.
const SANS = [318,401,460,838,636,950,780,275,390,390,500,838,318,361,318,337,636,636,636,636,636,636,636,636,636,636,337,337,838,838,838,531,1000,684,686,698,770,632,575,775,752,295,295,656,557,863,748,787,603,787,695,635,611,732,684,989,685,611,685,390,337,390,838,500,500,613,635,550,635,615,352,635,634,278,278,579,278,974,634,612,635,635,411,521,392,634,592,818,592,592,525,636,337,636,838];
const SANS_BOLD = [348,456,521,838,696,1002,872,306,457,457,523,838,380,415,380,365,696,696,696,696,696,696,696,696,696,696,400,400,838,838,838,580,1000,774,762,734,830,683,683,821,837,372,372,775,637,995,837,850,733,850,770,720,682,812,774,1103,771,724,725,457,365,457,838,500,500,675,716,593,716,678,435,716,712,343,343,665,343,1042,712,687,716,716,493,595,478,712,652,924,645,652,582,712,365,712,838];

export function textWidth(value, size, { weight = 400, mono = false } = {}) {
  const s = String(value);
  if (mono) return s.length * size * 0.602;
  const table = weight >= 600 ? SANS_BOLD : SANS;
  let units = 0;
  for (const ch of s) {
    const c = ch.codePointAt(0);
    units += c >= 32 && c < 127 ? table[c - 32] : 640;
  }
  return (units / 1000) * size;
}

// Cuts a string to what fits in `width` pixels, with an ellipsis when cut.
export function fit(value, width, size, opts = {}) {
  const s = String(value);
  if (textWidth(s, size, opts) <= width) return s;
  let n = s.length - 1;
  while (n > 1 && textWidth(`${s.slice(0, n)}…`, size, opts) > width) n -= 1;
  return `${s.slice(0, n).trimEnd()}…`;
}

export const translate = (x, y, children) => g(children, { transform: `translate(${num(x)} ${num(y)})` });

// Seeded random numbers (mulberry32): the same seed draws the same art on every run.
export function rng(seed) {
  let a = typeof seed === 'number' ? seed : hashString(seed);
  return () => {
    a |= 0;
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function hashString(s) {
  let h = 2166136261;
  for (let i = 0; i < s.length; i += 1) h = Math.imul(h ^ s.charCodeAt(i), 16777619);
  return h >>> 0;
}

export const clamp = (v, lo = 0, hi = 1) => Math.min(hi, Math.max(lo, v));
export const lerp = (a, b, t) => a + (b - a) * t;
// Progress of `t` through the window [a, b], 0 before and 1 after.
export const seg = (t, a, b) => clamp((t - a) / (b - a));
export const easeOut = (t) => 1 - (1 - t) ** 3;
export const easeInOut = (t) => (t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) ** 3 / 2);

export function svgDoc(width, height, body, defs = '') {
  return `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">${defs ? `<defs>${defs}</defs>` : ''}${body}</svg>\n`;
}
