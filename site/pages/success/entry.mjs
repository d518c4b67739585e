// Inline script of the payment return page. The build replaces
// __DEEP_LINK_SCHEME__ with the product's deep-link scheme.
import { startSuccessPage } from './page.mjs';

startSuccessPage(window, __DEEP_LINK_SCHEME__);
