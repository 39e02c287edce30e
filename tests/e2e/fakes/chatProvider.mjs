// A fake OpenAI-compatible model endpoint on 127.0.0.1 for the end-to-end tests: it answers
// /v1/chat/completions with a server-sent event stream chosen by `answer(request)`, sent in
// small pieces, and keeps every request body.

import { writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

// Turns the assistant on in a data folder, speaking to the fake endpoint at `base`.
export function enableAssistant(appLocalData, base) {
  writeFileSync(
    join(appLocalData, 'plugins.json'),
    JSON.stringify({
      '@host/enabled:kova.ai': true,
      'kova.ai:providerId': { value: 'openai-compat' },
      'kova.ai:baseUrl': { value: base },
      'kova.ai:model': { value: 'fake-model' },
    }),
  );
}

export async function startChatProvider(answer) {
  const requests = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', async () => {
      if (req.url !== '/v1/chat/completions') {
        res.writeHead(404).end();
        return;
      }
      const parsed = JSON.parse(body);
      requests.push({ headers: req.headers, body: parsed });
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      const text = answer(parsed);
      // Pieces of a few characters, as a model streams them.
      for (let i = 0; i < text.length; i += 7) {
        res.write(`data: ${JSON.stringify({ choices: [{ delta: { content: text.slice(i, i + 7) } }] })}\n\n`);
        await new Promise((r) => setTimeout(r, 5));
      }
      res.end('data: [DONE]\n\n');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}
