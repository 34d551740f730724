// Injected into the page before its own scripts: the one way the page reaches the window program.
// invoke(command, args) resolves with the command's value or rejects with its error record;
// listen(event, callback) follows the events the program emits; channel(callback) makes a byte
// channel to pass as a command argument, whose messages reach the callback as Uint8Array.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.kelvo;
  const listeners = new Map();
  const channels = new Map();
  let nextChannel = 1;
  const kelvo = {
    invoke(cmd, args = {}) {
      return handler.postMessage({ cmd, args }).then((answer) => {
        if (answer && answer.ok === true) return answer.value;
        throw answer ? answer.value : "kelvo_app gave no answer";
      });
    },
    listen(event, callback) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(callback);
      return () => listeners.get(event).delete(callback);
    },
    channel(callback) {
      const id = nextChannel++;
      channels.set(id, callback);
      return Object.freeze({ channel: id });
    },
    channelMessage(id, base64) {
      const callback = channels.get(id);
      if (!callback) return;
      const text = atob(base64);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
      try {
        callback(bytes);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    },
    emitted(event, payload) {
      for (const callback of listeners.get(event) ?? []) {
        try {
          callback(payload);
        } catch (error) {
          setTimeout(() => { throw error; });
        }
      }
    },
  };
  Object.defineProperty(window, "kelvo", { value: Object.freeze(kelvo) });
})();
