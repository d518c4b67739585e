// Inline script of the download page. The build replaces __LIVE_DOWNLOAD_PAGE__
// with the download page's address on the service.
import { startDownloadPage } from './page.mjs';

startDownloadPage(window, __LIVE_DOWNLOAD_PAGE__);
