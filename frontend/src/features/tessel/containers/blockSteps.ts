// The container blocks' pipeline steps and their look, loaded with the pipeline's libraries.

import './containers.css';

export { fillContainerSlots } from './containerSteps';
