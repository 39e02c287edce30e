// Runs inside the drawing frame: gives the diagram library, loaded in the frame's own realm,
// to the page that made the frame.
import mermaid from 'mermaid';

(window as unknown as { kovaMermaid?: typeof mermaid }).kovaMermaid = mermaid;
