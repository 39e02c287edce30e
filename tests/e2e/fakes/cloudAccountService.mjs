// A local stand-in for the cloud service and the hosted sign-in project, on 127.0.0.1: the
// sign-in endpoints the sign-in client calls (password, codes, PKCE exchange, refresh, user,
// sign-out), the profile table and its counting procedures, and the cloud's REST endpoints
// with per-document sync and the library blob. State lives in memory and can be inspected.

import { createHash, randomUUID } from 'node:crypto';
import { createServer } from 'node:http';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const json = (res, status, body, headers = {}) => {
  res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
  res.end(JSON.stringify(body));
};

/** Starts the fake; `accounts` maps e-mail to password. */
export async function startCloudAccountService({ accounts = { 'ann@example.com': 'correct horse' } } = {}) {
  const state = {
    accounts: new Map(Object.entries(accounts).map(([email, password]) => [email, { id: randomUUID(), email, password }])),
    tokens: new Map(), // access token -> user id
    refresh: new Map(), // refresh token -> user id
    codes: new Map(), // auth code -> user id
    profiles: new Map(),
    docs: new Map(), // cloud documents of /api/docs, id -> {id, slug, status, title, content, owner}
    syncDocs: new Map(), // logical path -> {sha, bytes, doc_id}
    blob: null, // {bytes, sha}
    generation: 1,
    requests: [],
    unreachable: false,
  };

  function issueSession(user) {
    const access = `at-${randomUUID()}`;
    const refresh = `rt-${randomUUID()}`;
    state.tokens.set(access, user.id);
    state.refresh.set(refresh, user.id);
    return {
      access_token: access,
      token_type: 'bearer',
      expires_in: 3600,
      expires_at: Math.floor(Date.now() / 1000) + 3600,
      refresh_token: refresh,
      user: userJson(user),
    };
  }

  function userJson(user) {
    return {
      id: user.id,
      aud: 'authenticated',
      role: 'authenticated',
      email: user.email,
      email_confirmed_at: new Date().toISOString(),
      app_metadata: { provider: 'email' },
      user_metadata: {},
      identities: [{ id: user.id, provider: 'email' }],
      created_at: new Date().toISOString(),
    };
  }

  const userOf = (req) => {
    const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? '')?.[1];
    const id = bearer && state.tokens.get(bearer);
    return id ? [...state.accounts.values()].find((a) => a.id === id) : null;
  };

  /** A code for the PKCE exchange, as the provider's return would carry it. */
  state.issueAuthCode = (email) => {
    const code = `code-${randomUUID()}`;
    state.codes.set(code, state.accounts.get(email).id);
    return code;
  };

  async function auth(req, res, url, body) {
    const route = url.pathname.slice('/auth/v1'.length);
    const input = body.length ? JSON.parse(body.toString('utf8')) : {};
    if (route === '/token') {
      const grant = url.searchParams.get('grant_type');
      if (grant === 'password') {
        const account = state.accounts.get(input.email);
        if (!account || account.password !== input.password) {
          return json(res, 400, { code: 'invalid_credentials', error_code: 'invalid_credentials', msg: 'Invalid login credentials' });
        }
        return json(res, 200, issueSession(account));
      }
      if (grant === 'pkce') {
        const id = state.codes.get(input.auth_code);
        state.codes.delete(input.auth_code);
        const account = [...state.accounts.values()].find((a) => a.id === id);
        if (!account) return json(res, 400, { error_code: 'bad_code', msg: 'invalid flow state' });
        return json(res, 200, issueSession(account));
      }
      if (grant === 'refresh_token') {
        const id = state.refresh.get(input.refresh_token);
        const account = [...state.accounts.values()].find((a) => a.id === id);
        if (!account) return json(res, 400, { error_code: 'refresh_token_not_found', msg: 'Invalid Refresh Token' });
        return json(res, 200, issueSession(account));
      }
    }
    if (route === '/logout') {
      const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? '')?.[1];
      const id = state.tokens.get(bearer);
      for (const [t, u] of state.tokens) if (u === id) state.tokens.delete(t);
      res.writeHead(204);
      return res.end();
    }
    if (route === '/user') {
      const user = userOf(req);
      if (!user) return json(res, 401, { error_code: 'bad_jwt', msg: 'invalid JWT' });
      if (req.method === 'PUT' && input.password) user.password = input.password;
      return json(res, 200, userJson(user));
    }
    if (route === '/signup') {
      if (state.accounts.has(input.email)) return json(res, 200, { ...userJson(state.accounts.get(input.email)), identities: [] });
      const account = { id: randomUUID(), email: input.email, password: input.password };
      state.accounts.set(input.email, account);
      return json(res, 200, { ...userJson(account), email_confirmed_at: null });
    }
    if (route === '/verify') {
      const account = state.accounts.get(input.email);
      if (!account || input.token !== '123456') return json(res, 403, { error_code: 'otp_expired', msg: 'Token has expired or is invalid' });
      return json(res, 200, issueSession(account));
    }
    if (route === '/recover' || route === '/resend') return json(res, 200, {});
    return json(res, 404, { msg: 'no such auth route' });
  }

  function rest(req, res, url, body) {
    const user = userOf(req);
    const route = url.pathname.slice('/rest/v1'.length);
    if (route === '/profiles') {
      if (req.method === 'GET') {
        const row = user && state.profiles.get(user.id);
        return json(res, 200, row ? [row] : []);
      }
      const input = JSON.parse(body.toString('utf8') || '{}');
      if (req.method === 'POST') {
        if ([...state.profiles.values()].some((p) => p.handle === input.handle)) {
          return json(res, 409, { code: '23505', message: 'duplicate key value violates unique constraint' });
        }
        state.profiles.set(user.id, { id: user.id, handle: input.handle, display_name: input.display_name ?? null, bio: null });
        return json(res, 201, []);
      }
      if (req.method === 'PATCH') {
        Object.assign(state.profiles.get(user.id), input);
        return json(res, 200, []);
      }
    }
    if (route === '/rpc/my_gravity') return json(res, 200, [{ galaxy_charted_by: 1 }]);
    if (route === '/rpc/my_following' || route === '/rpc/my_stars') return json(res, 200, []);
    return json(res, 404, { message: 'no such table' });
  }

  function api(req, res, url, body) {
    const user = userOf(req);
    if (!user) return json(res, 401, { error: 'unauthorized' });
    const parts = url.pathname.split('/').filter(Boolean).slice(1); // after "api"
    const input = () => JSON.parse(body.toString('utf8') || '{}');
    const route = parts.join('/');
    if (route === 'sync/docs' && req.method === 'GET') {
      const docs = [...state.syncDocs].map(([path, d]) => ({ path, sha: d.sha, ...(d.doc_id ? { doc_id: d.doc_id } : {}) }));
      return json(res, 200, { docs });
    }
    if (route === 'sync/docs/move' && req.method === 'POST') {
      const m = input();
      const from = state.syncDocs.get(m.from_path);
      if (!from) return json(res, 404, { error: 'not_found' });
      if (from.sha !== m.base_sha || state.syncDocs.has(m.to_path)) return json(res, 409, { error: 'conflict' });
      state.syncDocs.delete(m.from_path);
      state.syncDocs.set(m.to_path, from);
      return json(res, 200, { ok: true });
    }
    if (parts[0] === 'sync' && parts[1] === 'docs' && parts.length === 3) {
      const key = parts[2];
      const path = req.method === 'PUT' ? url.searchParams.get('path') : [...state.syncDocs.keys()].find((p) => sha256(p) === key);
      if (req.method === 'PUT') {
        if (sha256(path) !== key) return json(res, 400, { error: 'key_mismatch' });
        const current = state.syncDocs.get(path);
        const base = req.headers['x-base-sha'];
        if (current && current.sha !== base && current.sha !== sha256(body)) {
          return json(res, 409, { error: 'conflict', current_sha: current.sha });
        }
        const sha = sha256(body);
        state.syncDocs.set(path, { sha, bytes: body, doc_id: req.headers['x-doc-id'] ?? current?.doc_id });
        return json(res, 200, { sha });
      }
      const doc = path && state.syncDocs.get(path);
      if (!doc) return json(res, 404, { error: 'not_found' });
      if (req.method === 'DELETE') {
        state.syncDocs.delete(path);
        return json(res, 200, {});
      }
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'x-doc-sha': doc.sha });
      return res.end(doc.bytes);
    }
    if (route === 'sync/blob') {
      const generationHeader = { 'x-sync-generation': String(state.generation) };
      if (req.method === 'GET') {
        if (!state.blob) return json(res, 404, { error: 'no_blob' }, generationHeader);
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'x-blob-sha': state.blob.sha, ...generationHeader });
        return res.end(state.blob.bytes);
      }
      const sent = Number(req.headers['x-sync-generation'] ?? '1');
      if (sent < state.generation) return json(res, 409, { error: 'generation_behind', generation: state.generation });
      if (state.blob && req.headers['x-base-sha'] !== state.blob.sha) {
        return json(res, 409, { error: 'conflict', current_sha: state.blob.sha });
      }
      state.blob = { bytes: body, sha: sha256(body) };
      return json(res, 200, { sha: state.blob.sha, generation: state.generation });
    }
    if (route === 'sync/reset' && req.method === 'POST') {
      state.generation += 1;
      state.blob = null;
      return json(res, 200, { generation: state.generation });
    }
    if (route === 'docs' && req.method === 'GET') {
      return json(res, 200, { docs: [...state.docs.values()].filter((d) => d.owner === user.id).map(({ content, owner, ...d }) => d) });
    }
    if (route === 'docs' && req.method === 'POST') {
      const { content, title } = input();
      const id = randomUUID();
      const doc = { id, slug: id.slice(0, 8), status: 'unlisted', title, content, owner: user.id };
      state.docs.set(id, doc);
      return json(res, 200, { id, slug: doc.slug, status: doc.status });
    }
    if (parts[0] === 'docs' && parts.length >= 2) {
      const doc = state.docs.get(parts[1]);
      if (!doc || doc.owner !== user.id) return json(res, 404, { error: 'not_found' });
      if (parts.length === 2 && req.method === 'PUT') Object.assign(doc, input());
      else if (parts.length === 2 && req.method === 'DELETE') state.docs.delete(doc.id);
      else if (parts[2] === 'publish') doc.status = 'published';
      else if (parts[2] === 'unpublish') doc.status = 'unlisted';
      return json(res, 200, { id: doc.id, slug: doc.slug, status: doc.status });
    }
    if (route === 'collections' && req.method === 'POST') return json(res, 200, { id: randomUUID() });
    if (parts[0] === 'collections' && req.method === 'PUT') return json(res, 200, {});
    if (route === 'me/quota') return json(res, 200, { used: 850, quota: 1000 });
    if (route === 'me/deletion') return json(res, 200, { scheduled_at: null });
    return json(res, 404, { error: 'not_found' });
  }

  const server = createServer((req, res) => {
    // Tests that run in a browser-like environment apply the same-origin rules.
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Access-Control-Expose-Headers', '*');
    if (req.method === 'OPTIONS') {
      res.writeHead(204, {
        'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE',
        'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? '*',
      });
      return res.end();
    }
    const parts = [];
    req.on('data', (part) => parts.push(part));
    req.on('end', () => {
      const body = Buffer.concat(parts);
      const url = new URL(req.url, 'http://127.0.0.1');
      state.requests.push({ method: req.method, path: url.pathname, search: url.search });
      if (state.unreachable) return req.socket.destroy();
      try {
        if (url.pathname.startsWith('/auth/v1/')) return void auth(req, res, url, body);
        if (url.pathname.startsWith('/rest/v1/')) return rest(req, res, url, body);
        if (url.pathname.startsWith('/api/')) return api(req, res, url, body);
        json(res, 404, { error: 'not_found' });
      } catch (err) {
        json(res, 500, { error: String(err) });
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    state,
    // Lists a document under any logical path, as another client (or a hostile service) could.
    putSyncDoc(path, content, docId) {
      const bytes = Buffer.from(content);
      state.syncDocs.set(path, { sha: sha256(bytes), bytes, ...(docId ? { doc_id: docId } : {}) });
    },
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
