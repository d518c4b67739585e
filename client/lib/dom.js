// Small DOM builders. Text always goes in as text nodes; markup only comes
// from templates that escape every inserted value.

/**
 * Creates an element. `props.className`, `props.text`, `props.hidden`,
 * `props.dataset` and `props.attrs` are applied; children are nodes or strings.
 */
export function el(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  if (props.className) node.className = props.className;
  if (props.text !== undefined) node.textContent = String(props.text);
  if (props.hidden) node.hidden = true;
  if (props.type) node.type = props.type;
  for (const [key, value] of Object.entries(props.dataset || {})) node.dataset[key] = value;
  for (const [key, value] of Object.entries(props.attrs || {})) {
    if (value !== undefined && value !== null && value !== false) node.setAttribute(key, value === true ? '' : String(value));
  }
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    node.append(typeof child === 'string' ? document.createTextNode(child) : child);
  }
  return node;
}

/** Parses template markup into a fragment. Only for fixed templates. */
export function fragmentFrom(markup) {
  const template = document.createElement('template');
  template.innerHTML = markup;
  return template.content;
}

export function setText(node, text) {
  if (node) node.textContent = text;
}
