// Script entry of /assets/feedback.js. The build replaces __FEEDBACK_URL__ with
// the service's web origin followed by /api/feedback.
import { startFeedback } from './widget.mjs';

startFeedback(window, __FEEDBACK_URL__);
