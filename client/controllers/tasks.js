// Scheduled task drafts (stored under ".tasks"): the tasks panel with its
// form and rows, the compact form and the short list of the page's hidden
// state holder. Nothing runs the tasks; a run is recorded by hand.
import { state } from '../state/state.js';
import { modeEntry } from '../state/catalog.js';
import {
  CADENCES, OUTPUT_FORMATS, DEFAULT_TIME, taskId, taskFields, taskSchedule, taskSummary, cadenceOf, timeOf, formatOf,
} from '../state/tasks.js';
import { el } from '../lib/dom.js';
import { toast } from '../lib/toast.js';
import { refs } from '../views/refs.js';
import { addToolButton } from '../views/toolCards.js';
import { trackEvent } from './analytics.js';
import { saveTasks } from './save.js';
import { renderToolPanel } from './panels.js';
import { findChat } from './chats.js';

const isTask = (task) => !!task && typeof task === 'object';

/** The short list in the page's hidden state holder. */
export function renderTasks() {
  const list = refs.taskList;
  if (!list) return;
  const tasks = state.tasks.filter(isTask);
  if (!tasks.length) {
    list.replaceChildren(el('p', { className: 'history-empty', text: 'Saved local scheduled tasks will appear here.' }));
    return;
  }
  list.replaceChildren(
    ...tasks.map((task) =>
      el('div', { className: 'task-item' }, [el('strong', { text: String(task.title ?? '') }), el('span', { text: taskSchedule(task) })]),
    ),
  );
}

function redrawPanel() {
  saveTasks();
  renderToolPanel('tasks');
}

const selectOf = (name, options) => el('select', { attrs: { name } }, options.map((text) => el('option', { text, attrs: { value: text } })));

function taskForm() {
  const name = el('input', {
    attrs: { name: 'task', type: 'text', autocomplete: 'off', placeholder: 'Example: summarize Ruva 5 customer feedback every week' },
  });
  const time = el('input', { attrs: { name: 'deliveryTime', type: 'time' } });
  time.value = DEFAULT_TIME;
  const form = el('form', { className: 'task-form' }, [
    el('label', {}, [el('span', { text: 'Task name' }), name]),
    el('label', {}, [el('span', { text: 'Frequency' }), selectOf('cadence', CADENCES)]),
    el('label', {}, [el('span', { text: 'Delivery time' }), time]),
    el('label', {}, [el('span', { text: 'Output' }), selectOf('outputFormat', OUTPUT_FORMATS)]),
    el('button', { className: 'primary-button', type: 'submit', text: 'Save task' }),
  ]);
  form.addEventListener('submit', (event) => saveTaskForm(event, form));
  return form;
}

/** Saves the panel form: the task being edited in place, else a new task at the front. */
function saveTaskForm(event, form) {
  event.preventDefault();
  const fields = taskFields({
    title: form.elements.task.value,
    cadence: form.elements.cadence.value,
    deliveryTime: form.elements.deliveryTime.value,
    outputFormat: form.elements.outputFormat.value,
  });
  if (!fields.title) return;
  const editing = form.dataset.editingId ? state.tasks.find((t) => isTask(t) && t.id === form.dataset.editingId) : null;
  let saved = editing;
  if (editing) {
    Object.assign(editing, fields, { updatedAt: Date.now() });
  } else {
    const now = Date.now();
    saved = { id: taskId(state.tasks, now), ...fields, paused: false, createdAt: now };
    state.tasks.unshift(saved);
  }
  redrawPanel();
  showSavedRow(saved.id);
  toast(editing ? 'Task draft updated.' : 'Task draft saved.');
}

/** Marks the row of a task just saved and brings it into the panel's view. */
function showSavedRow(id) {
  const row = [...(refs.toolBody?.querySelectorAll('.task-row') || [])].find((node) => node.dataset.taskId === id);
  if (!row) return;
  row.classList.add('is-just-saved');
  row.scrollIntoView({ block: 'nearest' });
}

function editTask(task, form) {
  form.elements.task.value = String(task.title ?? '');
  form.elements.cadence.value = cadenceOf(task);
  form.elements.deliveryTime.value = timeOf(task);
  form.elements.outputFormat.value = formatOf(task);
  form.dataset.editingId = task.id;
  form.querySelector('[type="submit"]').textContent = 'Save changes';
  form.elements.task.focus();
}

const TASK_ACTIONS = {
  run: (task) => {
    task.lastRunAt = Date.now();
    redrawPanel();
    toast('Local task run recorded.');
  },
  edit: (task, form) => editTask(task, form),
  toggle: (task) => {
    task.paused = task.paused !== true;
    redrawPanel();
  },
  delete: (task) => {
    state.tasks = state.tasks.filter((t) => !isTask(t) || t.id !== task.id);
    redrawPanel();
  },
};

/** The panel's task rows, in list order. */
export function renderVisibleTaskRows(list, form) {
  const tasks = state.tasks.filter(isTask);
  if (!tasks.length) {
    list.replaceChildren(el('p', { className: 'tool-empty', text: 'No local scheduled tasks yet.' }));
    return;
  }
  list.replaceChildren(
    ...tasks.map((task) => {
      const paused = task.paused === true;
      const buttons = [
        { action: 'run', label: 'Record run', className: '', disabled: paused },
        { action: 'edit', label: 'Edit', className: 'secondary' },
        { action: 'toggle', label: paused ? 'Resume' : 'Pause', className: '' },
        { action: 'delete', label: 'Delete', className: 'secondary' },
      ].map((entry) => {
        const button = el('button', {
          className: entry.className,
          type: 'button',
          text: entry.label,
          dataset: { taskAction: entry.action },
          attrs: { disabled: entry.disabled === true },
        });
        button.addEventListener('click', () => TASK_ACTIONS[entry.action](task, form));
        return button;
      });
      return el('div', { className: 'task-row', dataset: { taskId: String(task.id ?? '') } }, [
        el('div', { className: 'task-copy' }, [
          el('strong', { text: String(task.title ?? '') }),
          el('span', { className: 'task-status', text: taskSummary(task) }),
        ]),
        el('div', { className: 'task-actions' }, buttons),
      ]);
    }),
  );
}

export function renderTaskPanel(body = refs.toolBody) {
  const form = taskForm();
  addToolButton('Manual task draft', 'Create a local reminder draft with a clear name and cadence.', 'Create manually', () =>
    form.elements.task.focus(),
  );
  addToolButton('Task from conversation', 'Turn the current chat title into a task draft to adjust before saving.', 'Use current chat', () => {
    const chat = state.currentChatId ? findChat(state.currentChatId) : null;
    form.elements.task.value = chat && chat.title && chat.title !== 'New chat' ? `Follow up on ${chat.title}` : 'Review this corvix task';
    form.elements.task.focus();
  });
  const list = el('div', { className: 'task-list-panel' });
  body.append(form, list);
  renderVisibleTaskRows(list, form);
}

/** The compact form of the hidden state holder: name and cadence only. */
export function onCompactTaskSubmit(event) {
  event.preventDefault();
  const form = event.currentTarget || refs.taskForm;
  const title = String(form.elements.task?.value ?? '').trim();
  if (!title) return;
  const cadence = form.elements.cadence?.value || 'Weekly';
  const now = Date.now();
  state.tasks.unshift({ id: taskId(state.tasks, now), title, cadence, createdAt: now });
  form.reset();
  saveTasks();
  trackEvent('task_saved', { mode: modeEntry(state.mode).label, taskCadence: cadence });
}
