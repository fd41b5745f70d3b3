// The video's sound: the intro's tune, rendered retrace by retrace with the
// DAC the program had at each (as the page plays it and the native
// recorder records it), encoded by WebCodecs' AudioEncoder and muxed
// beside the frames. Frame n's samples go in as frame n does, so the
// track is as long as the video to within the encoder's last block.
import { EncodedAudioPacketSource, EncodedPacket } from 'mediabunny';

const SAMPLE_HZ = 48000;   // the tune's rate in every host (host/tune.h)
const CHANNELS = 2;
const QUEUE = 32;          // blocks the encoder may hold before the show waits
const TUNE_WAIT_MS = 10000;

// What each container may carry, best first, at the native recorder's
// bit rates: MP4 takes AAC, else Opus; WebM takes Opus alone.
const CODECS = {
  mp4: [{ codec: 'mp4a.40.2', mux: 'aac', bitrate: 128000 }, { codec: 'opus', mux: 'opus', bitrate: 96000 }],
  webm: [{ codec: 'opus', mux: 'opus', bitrate: 96000 }],
};

// The intro's tune in this page (player/sound.js keeps its bytes), or null.
export function pageTune() {
  const bytes = window.zorvexSound?.tune;
  return bytes && bytes.length ? bytes : null;
}

// The tune's player script (host/web/tune/main.js): the page runs it after
// its first frame, so a video asked for sooner waits for it.
function tuneScript() {
  const ready = () => window.zorvexTune.ready.then(() => window.zorvexTune);
  if (window.zorvexTune) return ready();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the tune\'s player did not come')), TUNE_WAIT_MS);
    window.addEventListener('zorvex-tune', () => { clearTimeout(timer); resolve(ready()); }, { once: true });
  });
}

// The sound this video gets: { choice, tune } for a tune the browser can
// encode into `container`, { why } where it cannot, null for no tune.
export async function chooseAudio(container) {
  const bytes = pageTune();
  if (!bytes) return null;
  if (typeof AudioEncoder !== 'function' || typeof AudioData !== 'function')
    return { why: 'without the tune: this browser has no audio encoder' };
  let choice = null;
  for (const c of CODECS[container]) {
    const config = { codec: c.codec, sampleRate: SAMPLE_HZ, numberOfChannels: CHANNELS, bitrate: c.bitrate };
    try {
      if ((await AudioEncoder.isConfigSupported(config)).supported) { choice = { ...c, config }; break; }
    } catch { /* not this one */ }
  }
  if (!choice)
    return { why: `without the tune: this browser encodes ${container === 'webm' ? 'no Opus' : 'neither AAC nor Opus'}` };
  const tune = await tuneScript();
  try {
    tune.open(bytes).close();
  } catch (e) {
    return { why: `without the tune: ${e.message}` };
  }
  return { choice, tune, bytes };
}

// The tune's track of one video: a player of its own from the first
// retrace, the encoder and the muxer's source. `mux(work)` queues work on
// the video's muxing, `fail(e)` ends the video with an error.
export class TuneTrack {
  constructor(audio, output, mux, fail) {
    this.player = audio.tune.open(audio.bytes);
    this.source = new EncodedAudioPacketSource(audio.choice.mux);
    output.addAudioTrack(this.source);
    this.sample = 0;  // the first sample of the next retrace
    this.encoder = new AudioEncoder({
      output: (chunk, meta) => {
        const data = new Uint8Array(chunk.byteLength);
        chunk.copyTo(data);
        const packet = new EncodedPacket(data, 'key', chunk.timestamp / 1e6, (chunk.duration ?? 0) / 1e6);
        mux(() => this.source.add(packet, meta));
      },
      error: (e) => fail(e),
    });
    this.encoder.configure(audio.choice.config);
  }

  // Retrace n's samples, with the DAC it began with; frames come in order.
  frame(n, dac) {
    const samples = this.player.frame(n, dac);
    const count = samples.length / CHANNELS;
    const data = new AudioData({
      format: 's16', sampleRate: SAMPLE_HZ, numberOfChannels: CHANNELS, numberOfFrames: count,
      timestamp: Math.round(this.sample * 1e6 / SAMPLE_HZ), data: samples,
    });
    this.sample += count;
    try {
      this.encoder.encode(data);
    } finally {
      data.close();
    }
  }

  busy() { return this.encoder.encodeQueueSize > QUEUE; }
  // Resolves once the encoder took a block, or soon where a browser tells
  // no dequeue of an audio encoder.
  dequeued() {
    return new Promise((r) => {
      this.encoder.addEventListener('dequeue', r, { once: true });
      setTimeout(r, 10);
    });
  }

  async flush() {
    await this.encoder.flush();
    this.close();
  }

  // The player's handle goes back once only: another player may get it next.
  close() {
    try { if (this.encoder.state !== 'closed') this.encoder.close(); } catch { /* closed */ }
    if (this.player) this.player.close();
    this.player = null;
  }
}
