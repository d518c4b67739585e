// Artifacts: the local draft some prompt modes attach to a finished reply.
// One row per mode that makes one; a mode without a row (such as "agent")
// makes none.

const LOCAL_BOUNDARY = 'This is a local workspace artifact; account sync and official app permissions are not implied.';

export const ARTIFACTS = Object.freeze({
  research: {
    title: 'Research brief',
    type: 'Report',
    extension: 'md',
    summary: 'A source-aware draft with scope, findings, assumptions, and next checks.',
    boundary: 'Only sources returned by the connected model count as supported citations.',
  },
  websites: {
    title: 'Website build brief',
    type: 'Website',
    extension: 'md',
    summary: 'A local build brief ready for preview, revision, export, and deployment handoff.',
    boundary: 'Preview and export are local. Publishing requires a connected deployment target.',
  },
  slides: {
    title: 'Slide deck outline',
    type: 'Slides',
    extension: 'md',
    summary: 'A slide-ready outline with narrative, content blocks, and speaker-note guidance.',
    boundary: LOCAL_BOUNDARY,
  },
  docs: {
    title: 'Working document',
    type: 'Document',
    extension: 'md',
    summary: 'An editable document draft that can be revised or exported from this workspace.',
    boundary: LOCAL_BOUNDARY,
  },
  sheets: {
    title: 'Spreadsheet plan',
    type: 'Sheet',
    extension: 'md',
    summary: 'A structured table, formula, and validation plan ready for spreadsheet implementation.',
    boundary: LOCAL_BOUNDARY,
  },
  code: {
    title: 'Engineering delivery',
    type: 'Code',
    extension: 'md',
    summary: 'A reviewable implementation brief with risks, changes, and quality checks.',
    boundary: LOCAL_BOUNDARY,
  },
  swarm: {
    title: 'Swarm synthesis',
    type: 'Synthesis',
    extension: 'md',
    summary: 'A consolidated result from parallel viewpoints with conflicts and duplication resolved.',
    boundary: LOCAL_BOUNDARY,
  },
});

/** Research sources as chips, read from the switches when the reply completes. */
export function researchSources(sources, attachmentCount) {
  const out = [];
  if (sources.web) out.push('Web requested');
  if (sources.attachments) {
    out.push(attachmentCount > 0 ? `${attachmentCount} ${attachmentCount === 1 ? 'file' : 'files'}` : 'Files enabled');
  }
  if (sources.conversation) out.push('This chat');
  return out;
}

/**
 * The artifact for a finished reply, or null.
 * @param {import('./types.js').Message} message  the finished reply
 * @param {import('./types.js').Message[]} chatMessages  the messages of the current chat
 * @param {{web: boolean, attachments: boolean, conversation: boolean}} sources
 * @param {number} attachmentCount  attachments sent with the request
 * @returns {import('./types.js').Artifact | null}
 */
export function buildArtifact(message, chatMessages, sources, attachmentCount) {
  const mode = message.mode;
  const row = Object.prototype.hasOwnProperty.call(ARTIFACTS, mode) ? ARTIFACTS[mode] : null;
  const content = String(message.content || '');
  if (!row || !content.trim()) return null;
  const earlier = chatMessages.filter((m) => m !== message && m.artifact && m.mode === mode).length;
  return {
    title: row.title,
    type: row.type,
    extension: row.extension,
    summary: row.summary,
    version: earlier + 1,
    sources: mode === 'research' ? researchSources(sources, attachmentCount) : [],
    content,
    boundary: row.boundary,
  };
}

/** "research-brief-v2.md": the title as a lower-case slug, the version, the extension. */
export function artifactFileName(artifact) {
  const slug = String(artifact.title || '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
  return `${slug || 'corvix-artifact'}-v${artifact.version}.${artifact.extension}`;
}
