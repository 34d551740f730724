// Injected into the page before its own scripts: the one way the page reaches the window program.
// invoke(command, args) resolves with the command's value or rejects with its error record;
// listen(event, callback) follows the events the program emits.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.kelvo;
  const listeners = new Map();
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
