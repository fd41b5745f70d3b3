// The AudioWorklet's processor, as the text of a module that the page
// starts from a Blob URL (the page is one file and fetches nothing). It
// plays the samples the page sends, retrace by retrace, as they come: it
// keeps no time of its own but a little headroom for the page's uneven
// turns. Behind by more than it holds (the show ran on while the sound
// could not play), it drops the oldest, so that what is heard stays with
// the picture; out of samples (the show waits or ended), it is silent
// until it has its headroom again.
export const WORKLET = `
const START = 1800, KEEP = 2400, MOST = 6000;
registerProcessor('zorvex-tune', class extends AudioWorkletProcessor {
  constructor(o) {
    super();
    this.step = o.processorOptions.step;
    this.chunks = []; this.at = 0; this.part = 0; this.queued = 0; this.waiting = true;
    this.played = 0; this.peak = 0; this.blocks = 0;
    this.port.onmessage = (e) => {
      if (e.data === 'clear') { this.chunks = []; this.at = 0; this.queued = 0; this.waiting = true; return; }
      this.chunks.push(e.data);
      this.queued += e.data.length >> 1;
    };
  }
  skip(n) {
    while (n > 0 && this.chunks.length) {
      const c = this.chunks[0], k = Math.min(n, (c.length >> 1) - this.at);
      this.at += k; n -= k; this.queued -= k;
      if (this.at * 2 >= c.length) { this.chunks.shift(); this.at = 0; }
    }
  }
  process(inputs, outputs) {
    const L = outputs[0][0], R = outputs[0][1] || L, n = L.length, step = this.step;
    if (this.queued > MOST) this.skip(this.queued - KEEP);
    if (this.waiting) this.waiting = this.queued < START;
    if (this.waiting || this.queued < Math.ceil(n * step) + 1) {
      this.waiting = true;
      L.fill(0); R.fill(0);
    } else {
      let peak = this.peak;
      for (let i = 0; i < n; ++i) {
        const c = this.chunks[0], j = this.at * 2, l = c[j] / 32768, r = c[j + 1] / 32768;
        L[i] = l; R[i] = r;
        peak = Math.max(peak, Math.abs(l), Math.abs(r));
        this.part += step;
        if (this.part >= 1) { const whole = Math.floor(this.part); this.part -= whole; this.skip(whole); }
      }
      this.peak = peak;
      this.played += n;
    }
    if (++this.blocks % 16 === 0) this.port.postMessage({ played: this.played, peak: this.peak, queued: this.queued });
    return true;
  }
});
`;
