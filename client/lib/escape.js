// The one markup-escaping helper. Every value inserted into a template goes
// through it; covering quotes as well makes it safe inside attribute values.
const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** @param {unknown} value @returns {string} */
export function escapeHtml(value) {
  if (value === undefined || value === null || value === '') return '';
  return String(value).replace(/[&<>"']/g, (ch) => ENTITIES[ch]);
}
