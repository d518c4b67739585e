// Scheduled task drafts (stored under ".tasks"): the list in the page's
// hidden state holder and in the tasks panel.
import { state } from '../state/state.js';
import { refs } from '../views/refs.js';
import { el } from '../lib/dom.js';

export function renderTasks() {
  const list = refs.taskList;
  if (!list) return;
  list.replaceChildren(
    ...state.tasks
      .filter((task) => task && typeof task === 'object')
      .map((task) => el('div', { className: 'task-row', dataset: { taskId: String(task.id ?? '') }, text: String(task.title ?? task.text ?? '') })),
  );
}
