// The two brand marks: the orb (site icon, sidebar mark, plan meter, web app icon)
// and the assistant avatar shown beside replies. The same drawings are placed
// inside the illustrations, so the marks on screen and in the art always match.
import { svgDoc } from './svg.mjs';

export const BLUE = '#2887f5';
export const GREEN = '#1c9b72';

// The orb on a 96 x 96 grid. `id` prefixes the gradient ids so several orbs can
// share one document.
export function orbParts(id = 'orb') {
  const defs =
    `<radialGradient id="${id}-body" cx="0.36" cy="0.3" r="0.78">` +
    '<stop offset="0" stop-color="#9ad6ff"/><stop offset="0.42" stop-color="#2887f5"/>' +
    '<stop offset="1" stop-color="#1743b5"/></radialGradient>' +
    `<linearGradient id="${id}-ring" x1="0" y1="0" x2="1" y2="1">` +
    '<stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#b8f1dc"/></linearGradient>';
  const body =
    `<circle cx="48" cy="48" r="44" fill="url(#${id}-body)"/>` +
    '<ellipse cx="35" cy="29" rx="15" ry="8" fill="#ffffff" opacity="0.32" transform="rotate(-32 35 29)"/>' +
    `<ellipse cx="48" cy="50" rx="35" ry="12.5" fill="none" stroke="url(#${id}-ring)" stroke-width="5" ` +
    'stroke-dasharray="150 22" stroke-linecap="round" transform="rotate(-24 48 50)"/>' +
    '<circle cx="72.5" cy="36.5" r="6.5" fill="#ffffff"/>' +
    '<circle cx="72.5" cy="36.5" r="2.6" fill="#1c9b72"/>';
  return { defs, body };
}

// The assistant avatar on a 40 x 40 grid: a dark disc with a four-point spark.
export function assistantParts(id = 'assistant') {
  const defs =
    `<linearGradient id="${id}-spark" x1="0" y1="0" x2="1" y2="1">` +
    '<stop offset="0" stop-color="#7cc2ff"/><stop offset="0.55" stop-color="#2887f5"/>' +
    '<stop offset="1" stop-color="#2fc99a"/></linearGradient>';
  const body =
    '<circle cx="20" cy="20" r="20" fill="#111318"/>' +
    `<path d="M20 7.5 C21.3 15.6 24.4 18.7 32.5 20 C24.4 21.3 21.3 24.4 20 32.5 C18.7 24.4 15.6 21.3 7.5 20 C15.6 18.7 18.7 15.6 20 7.5 Z" fill="url(#${id}-spark)"/>` +
    '<circle cx="29.5" cy="10.5" r="2.4" fill="#ffffff" opacity="0.9"/>';
  return { defs, body };
}

// An orb of `size` pixels with its top-left corner at (x, y).
export function orbAt(x, y, size, id = 'orb') {
  const { defs, body } = orbParts(id);
  return { defs, body: `<g transform="translate(${x} ${y}) scale(${size / 96})">${body}</g>` };
}

export function assistantAt(x, y, size, id = 'assistant') {
  const { defs, body } = assistantParts(id);
  return { defs, body: `<g transform="translate(${x} ${y}) scale(${size / 40})">${body}</g>` };
}

export function orbSvg() {
  const { defs, body } = orbParts();
  return svgDoc(96, 96, body, defs);
}

export function assistantSvg() {
  const { defs, body } = assistantParts();
  return svgDoc(40, 40, body, defs);
}
