// Site facts the build hands to the client. The bundler replaces __SITE_CONFIG__
// with the generated site configuration (origin, domain, storage-key prefix);
// unit tests running the modules unbundled define it as a global instead.
/* global __SITE_CONFIG__ */
const provided = typeof __SITE_CONFIG__ === 'object' && __SITE_CONFIG__ ? __SITE_CONFIG__ : {};

/** @type {{ origin?: string, domain?: string, storageKeyPrefix: string }} */
export const SITE = {
  ...provided,
  // Every storage key starts with the service's domain name; a page served from
  // an unconfigured build falls back to its own host so keys stay per-site.
  storageKeyPrefix:
    provided.storageKeyPrefix || provided.domain || (globalThis.location ? globalThis.location.hostname : 'corvix'),
};
