// The user's choices survive restarts in the web view's storage. Storage can be full or
// switched off; the page then simply forgets, it never fails.
const PREFIX = 'rz.';

export function load(key, fallback = null) {
    try {
        const v = window.localStorage.getItem(PREFIX + key);
        return v === null ? fallback : v;
    } catch {
        return fallback;
    }
}

export function save(key, value) {
    try {
        if (value === null || value === undefined || value === '') window.localStorage.removeItem(PREFIX + key);
        else window.localStorage.setItem(PREFIX + key, String(value));
    } catch {
        /* storage unavailable: nothing to keep */
    }
}
