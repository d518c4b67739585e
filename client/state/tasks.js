// Scheduled task drafts: the record, its defaults and the lines that describe
// it. Records made by the compact form carry only id, title, cadence and
// creation time, so every reader fills the rest with the defaults.

export const CADENCES = Object.freeze(['Daily', 'Weekly', 'Monthly']);
export const OUTPUT_FORMATS = Object.freeze(['Workspace note', 'Email-ready brief', 'Markdown file']);
export const DEFAULT_CADENCE = 'Weekly';
export const DEFAULT_TIME = '09:00';
export const DEFAULT_FORMAT = 'Workspace note';

/**
 * "task-" and the time in base 36. Two tasks made in the same millisecond
 * would share an id, and editing or deleting one would hit both, so the time
 * moves on until the id is free.
 */
export function taskId(tasks, now = Date.now()) {
  const taken = new Set(tasks.map((t) => t && t.id));
  let time = now;
  while (taken.has(`task-${time.toString(36)}`)) time += 1;
  return `task-${time.toString(36)}`;
}

export const cadenceOf = (task) => task.cadence || DEFAULT_CADENCE;
export const timeOf = (task) => task.deliveryTime || DEFAULT_TIME;
export const formatOf = (task) => task.outputFormat || DEFAULT_FORMAT;

/** The fields of a task form, with the defaults for empty values. */
export function taskFields(values) {
  return {
    title: String(values.title ?? '').trim(),
    cadence: values.cadence || DEFAULT_CADENCE,
    deliveryTime: values.deliveryTime || DEFAULT_TIME,
    outputFormat: values.outputFormat || DEFAULT_FORMAT,
  };
}

/** "Weekly at 09:00 / Workspace note" */
export function taskSchedule(task) {
  return `${cadenceOf(task)} at ${timeOf(task)} / ${formatOf(task)}`;
}

/** The panel row's summary: the schedule and the task's state. */
export function taskSummary(task) {
  let status = 'Ready draft';
  if (task.paused === true) status = 'Paused';
  else if (task.lastRunAt) status = `Last local run ${new Date(task.lastRunAt).toLocaleString()}`;
  return `${taskSchedule(task)} / ${status}`;
}
