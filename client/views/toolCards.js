// The tool drawer's card builders. Each appends one card to the drawer body
// and returns it; texts go in as text, buttons call the handler they are
// given (panels are rebuilt whole each time, so nothing is delegated).
import { el } from '../lib/dom.js';
import { refs } from './refs.js';

const drawerBody = () => refs.toolBody;

/**
 * @typedef {object} ToolAction
 * @property {string} label
 * @property {(event: Event) => void} onClick
 * @property {string} [kind]        written to the button's data-tool-action
 * @property {boolean} [secondary]  drawn as a secondary button
 */

/** A card with a bold title and a copy line. */
export function addToolCard(title, copy, body = drawerBody()) {
  const card = el('div', { className: 'tool-card' }, [el('strong', { text: title }), el('p', { text: copy })]);
  body?.append(card);
  return card;
}

export function actionButton(action) {
  const button = el('button', {
    className: action.secondary ? 'tool-card-secondary' : '',
    type: 'button',
    text: action.label,
    dataset: action.kind ? { toolAction: action.kind } : {},
  });
  button.addEventListener('click', (event) => action.onClick(event));
  return button;
}

/** A card with its title, copy and a row of buttons. @param {ToolAction[]} actions */
export function addToolActions(title, copy, actions, body = drawerBody()) {
  const card = el('div', { className: 'tool-card action-card' }, [
    el('strong', { text: title }),
    el('p', { text: copy }),
    el('div', { className: 'tool-card-actions' }, actions.map(actionButton)),
  ]);
  body?.append(card);
  return card;
}

export function addToolButton(title, copy, label, onClick, body = drawerBody()) {
  return addToolActions(title, copy, [{ label, onClick }], body);
}

/** A section heading of a panel. */
export function addSectionTitle(text, body = drawerBody()) {
  const heading = el('h3', { className: 'tool-section-title', text });
  body?.append(heading);
  return heading;
}
