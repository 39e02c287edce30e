// The window event on which the cloud home scrolls to one of its sections.
export const HOME_GOTO_EVENT = 'kova-cloud-home-goto';
