// A stand-in for the cloud service's public reading endpoints, on 127.0.0.1, for the
// end-to-end tests: published documents with their headers and entity tags, author link maps
// and pages, and the discover lists. Every request is recorded with its headers.

import { createHmac } from 'node:crypto';
import { createServer } from 'node:http';

/**
 * Starts the service. `docs` maps slug -> {title, handle, body, etag}, `authors` handle ->
 * {links, profile, starmap}, `universe` is the universe record; `signingKey`, when
 * given, is the key the signature header is checked against. Resolves with
 * {base, requests, docs, close()}.
 */
export async function startCloudReadService({ docs = {}, authors = {}, universe = null, signingKey = null } = {}) {
  const requests = [];
  const service = { docs, authors, universe, requests };
  const json = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const signatureValid = (method, path, header) => {
    const m = /^v1\.(\d+)\.([0-9a-f]{64})$/.exec(header ?? '');
    if (!m) return false;
    const mac = createHmac('sha256', Buffer.from(signingKey, 'utf8')).update(`${m[1]}\n${method}\n${path}`).digest('hex');
    return mac === m[2] && Math.abs(Date.now() / 1000 - Number(m[1])) < 300;
  };
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push({ method: req.method, path: url.pathname, query: url.search, headers: req.headers });
    let m = /^\/api\/p\/([A-Za-z0-9_-]{1,64})\/raw$/.exec(url.pathname);
    if (m && req.method === 'GET') {
      if (signingKey && !signatureValid('GET', url.pathname, req.headers['x-kova-sig'])) return json(res, 401, { error: 'bad_signature' });
      const doc = service.docs[m[1]];
      if (!doc) return json(res, 404, { error: 'not_found' });
      if (doc.etag && req.headers['if-none-match'] === doc.etag) {
        res.writeHead(304, { ETag: doc.etag });
        return res.end();
      }
      const headers = { 'Content-Type': 'text/markdown; charset=utf-8', 'X-Doc-Title': encodeURIComponent(doc.title) };
      if (doc.handle) headers['X-Author-Handle'] = doc.handle;
      if (doc.etag) headers.ETag = doc.etag;
      res.writeHead(200, headers);
      return res.end(doc.body);
    }
    m = /^\/api\/authors\/([^/]+)\/starmap$/.exec(url.pathname);
    if (m) {
      const starmap = service.authors[decodeURIComponent(m[1])]?.starmap;
      return starmap ? json(res, 200, starmap) : json(res, 404, { error: 'not_found' });
    }
    m = /^\/api\/authors\/([^/]+)\/links$/.exec(url.pathname);
    if (m) return json(res, 200, { links: service.authors[decodeURIComponent(m[1])]?.links ?? {} });
    m = /^\/api\/authors\/([^/]+)$/.exec(url.pathname);
    if (m) {
      const author = service.authors[decodeURIComponent(m[1])];
      return author ? json(res, 200, author.profile) : json(res, 404, { error: 'not_found' });
    }
    if (url.pathname === '/api/discover') {
      const list = Object.entries(service.docs).map(([slug, d]) => ({ slug, title: d.title, handle: d.handle, category: d.category }));
      return json(res, 200, { docs: list, next_cursor: null });
    }
    if (url.pathname === '/api/discover/universe') {
      if (signingKey && !signatureValid('GET', url.pathname, req.headers['x-kova-sig'])) return json(res, 401, { error: 'bad_signature' });
      return service.universe ? json(res, 200, service.universe) : json(res, 404, { error: 'not_found' });
    }
    if (url.pathname === '/api/search') return json(res, 200, { results: [], authors: [] });
    return json(res, 404, { error: 'not_found' });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    ...service,
    base: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
