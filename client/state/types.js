// Record shapes of the workspace, as stored in local storage and held in memory.
// This module only documents; it exports nothing at run time.

/**
 * @typedef {object} Lifecycle
 * @property {string} status  "queued" | "planning" | "working" | "reviewing" | "complete" | "stopped" | "failed" | "blocked"
 * @property {string} label   text for assistive technology; empty means the status's default label
 */

/**
 * @typedef {object} Artifact
 * @property {string} title
 * @property {string} type
 * @property {string} extension
 * @property {string} summary
 * @property {number} version   1 for the first artifact of its mode in a chat
 * @property {string[]} sources
 * @property {string} content   the reply text when the artifact was made
 * @property {string} boundary
 */

/**
 * @typedef {object} AttachmentSummary
 * @property {string} name
 * @property {string} type
 * @property {number} size
 * @property {"image"|"text"|"file"} kind
 */

/**
 * @typedef {object} Message
 * @property {string} id            "msg-" + time in base 36
 * @property {"user"|"assistant"} role
 * @property {string} content
 * @property {AttachmentSummary[]} [attachments]  user messages only; contents are never stored
 * @property {string} [model]       assistant: model id at send time or from the stream's meta
 * @property {string} [mode]        assistant: prompt mode id
 * @property {Lifecycle} [lifecycle]
 * @property {"error"|"plan_required"} [kind]
 * @property {string} [errorTitle]
 * @property {string} [pricingPath]
 * @property {Artifact|null} [artifact]
 * @property {string} [feedback]    "helpful" or empty
 */

/**
 * @typedef {object} Chat
 * @property {string} id            "chat-" + time in base 36 + "-" + five random base-36 characters
 * @property {string} title
 * @property {boolean} pinned
 * @property {boolean} archived
 * @property {number} createdAt
 * @property {number} updatedAt
 * @property {Message[]} messages   oldest first
 */

/**
 * @typedef {object} Position
 * @property {number} left
 * @property {number} top
 * @property {number} right
 * @property {number} bottom
 * @property {"left"|"right"} anchorX
 * @property {"top"|"bottom"} anchorY
 */

/**
 * @typedef {object} DraftRecord
 * @property {string} text
 * @property {string} mode
 * @property {number} updatedAt
 */

export {};
