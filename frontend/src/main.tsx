// First, so that its calls to the shell go out before the other modules are evaluated.
import './app/earlyCalls';
import { boot } from './app/boot';
import './index.css';

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('index.html has no element with id "root"');

void boot(rootElement);
