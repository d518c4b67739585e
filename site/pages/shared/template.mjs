// The page templates' placeholder filler. It refuses unknown or missing names,
// so a template and its generator can never drift apart silently. Values are
// escaped by the caller with the site's one escaping helper.

/**
 * Replaces every {{NAME}} in the template with values[NAME], inserted as given
 * (callers escape what they insert). Throws on a placeholder without a value
 * and on a value without a placeholder.
 * @param {string} template
 * @param {Record<string, string>} values
 */
export function fillTemplate(template, values) {
  const used = new Set();
  const out = template.replace(/\{\{([A-Z0-9_]+)\}\}/g, (_, name) => {
    if (!Object.hasOwn(values, name)) throw new Error(`template placeholder {{${name}}} has no value`);
    used.add(name);
    return values[name];
  });
  for (const name of Object.keys(values)) {
    if (!used.has(name)) throw new Error(`template has no placeholder {{${name}}}`);
  }
  return out;
}
