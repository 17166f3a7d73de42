// What the browser build's page and the table server's page share: the
// picture fitted into its area at 4:3 with even pixels, the game's key codes
// of a key event, and the bell.
var VornadeliScreen = (function () {
  'use strict';
  const W = 720, H = 348;

  // The 4:3 picture, letter-boxed in the area. The canvas holds the page
  // upscaled by whole factors, so every pixel is an even block; the browser
  // fits that smoothly to the picture's size. False when the area has no size.
  function fit(area, canvas) {
    const w = area.clientWidth, h = area.clientHeight;
    if (w <= 0 || h <= 0) return false;
    let dw, dh;
    if (w * 3 >= h * 4) {
      dh = h;
      dw = Math.floor(h * 4 / 3);
    } else {
      dw = w;
      dh = Math.floor(w * 3 / 4);
    }
    const ratio = window.devicePixelRatio || 1;
    const fx = Math.max(1, Math.floor(dw * ratio / W)), fy = Math.max(1, Math.floor(dh * ratio / H));
    canvas.style.width = dw + 'px';
    canvas.style.height = dh + 'px';
    canvas.style.left = Math.floor((w - dw) / 2) + 'px';
    canvas.style.top = Math.floor((h - dh) / 2) + 'px';
    if (canvas.width !== W * fx || canvas.height !== H * fy) {
      canvas.width = W * fx;
      canvas.height = H * fy;
    }
    return true;
  }

  const NAMED_KEYS = {
    Enter: [13], Escape: [27], Backspace: [8], Tab: [9],
    F1: [0, 59], F2: [0, 60], F3: [0, 61], F4: [0, 62], F5: [0, 63], F6: [0, 64], F7: [0, 65], F8: [0, 66],
    F9: [0, 67], F10: [0, 68], F11: [0, 133], F12: [0, 134],
    Home: [0, 71], ArrowUp: [0, 72], PageUp: [0, 73], ArrowLeft: [0, 75], ArrowRight: [0, 77], End: [0, 79],
    ArrowDown: [0, 80], PageDown: [0, 81], Insert: [0, 82], Delete: [0, 83],
  };

  // The game's codes of a key event, as the window build gives them; null for
  // a key that is not the game's (the browser keeps it). toCp437 gives the
  // code page 437 byte of a character, or null.
  function keyCodes(e, toCp437) {
    if (Object.prototype.hasOwnProperty.call(NAMED_KEYS, e.key)) return NAMED_KEYS[e.key];
    if (e.metaKey) return null;
    if (e.ctrlKey && !e.altKey) return /^[a-zA-Z]$/.test(e.key) ? [e.key.toLowerCase().charCodeAt(0) - 96] : null;
    const chars = Array.from(e.key);
    if (chars.length !== 1) return null;  // Shift, Dead and the like
    const b = toCp437(chars[0]);
    return b === null ? null : [b];
  }

  // The game's bell: a short tone, or silence where the browser has no sound.
  let audio = null;
  function bell() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator(), gain = audio.createGain();
      tone.frequency.value = 800;
      gain.gain.value = 0.1;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } catch (e) {
      // No sound to be had: the bell stays silent.
    }
  }

  return {W, H, fit, keyCodes, bell};
})();
