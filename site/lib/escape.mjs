// The one markup-escaping helper of the site generators and of any page
// script that builds markup. Every value that a template puts into markup, as
// text or inside a quoted attribute, passes through it; JSON-LD blocks go
// through jsonForScript instead.

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** @param {unknown} value @returns {string} */
export function escapeHtml(value) {
  if (value === undefined || value === null || value === '') return '';
  return String(value).replace(/[&<>"']/g, (ch) => ENTITIES[ch]);
}

/**
 * JSON for an inline <script> element: "<" is written as \u003c so that no
 * value can close the element or open a comment, and the line separators that
 * older parsers treat as line ends are escaped too.
 * @param {unknown} value
 */
export function jsonForScript(value) {
  return JSON.stringify(value, null, 2)
    .replace(/</g, '\\u003c')
    .replace(/\u2028/g, '\\u2028')
    .replace(/\u2029/g, '\\u2029');
}

/** Tagged template that escapes every interpolated value unless it is marked raw. */
export function html(strings, ...values) {
  let out = strings[0];
  values.forEach((value, i) => {
    out += renderValue(value) + strings[i + 1];
  });
  return raw(out);
}

class RawHtml {
  constructor(text) { this.text = text; }
  toString() { return this.text; }
}

/** Marks already-built markup so that html`` inserts it unchanged. */
export function raw(text) {
  return new RawHtml(String(text));
}

function renderValue(value) {
  if (value instanceof RawHtml) return value.text;
  if (Array.isArray(value)) return value.map(renderValue).join('');
  if (value === false || value === undefined || value === null) return '';
  return escapeHtml(value);
}
