import type { PlayerAudio, SoundContext, SoundNode } from './player.ts';

// A recorded audio graph for the player's tests.

class FakeParam {
  value = 1;
  readonly targets: { target: number; time: number; constant: number }[] = [];
  setTargetAtTime(target: number, time: number, constant: number) {
    this.targets.push({ target, time, constant });
  }
  cancelScheduledValues() {}
}

class FakeNode implements SoundNode {
  readonly outputs: SoundNode[] = [];
  connect(destination: SoundNode) {
    this.outputs.push(destination);
  }
  disconnect() {
    this.outputs.length = 0;
  }
}

export class FakeGain extends FakeNode {
  readonly gain = new FakeParam();
}

export class FakeSource extends FakeNode {
  buffer: unknown = null;
  loop = false;
  loopStart = 0;
  loopEnd = 0;
  onended: (() => void) | null = null;
  started: { when?: number; offset?: number } | null = null;
  stoppedAt: number | null = null;
  start(when?: number, offset?: number) {
    this.started = { when, offset };
  }
  stop(when?: number) {
    this.stoppedAt = when ?? 0;
  }
  /** The sound played to its end. */
  end() {
    this.onended?.();
  }
  /** The gain node this source plays through. */
  get gainNode(): FakeGain {
    return this.outputs[0] as FakeGain;
  }
}

class FakeCompressor extends FakeNode {
  readonly threshold = new FakeParam();
  readonly knee = new FakeParam();
  readonly ratio = new FakeParam();
  readonly attack = new FakeParam();
  readonly release = new FakeParam();
}

export class FakeContext implements SoundContext {
  currentTime = 10;
  readonly sources: FakeSource[] = [];
  readonly compressors: FakeCompressor[] = [];
  createGain() {
    return new FakeGain();
  }
  createBufferSource() {
    const s = new FakeSource();
    this.sources.push(s);
    return s;
  }
  createDynamicsCompressor() {
    const c = new FakeCompressor();
    this.compressors.push(c);
    return c;
  }
}

/** An engine whose context runs, or starts running on resume only when `resumable`. */
export class FakeAudio implements PlayerAudio {
  readonly ctx = new FakeContext();
  readonly busNode = new FakeNode();
  state: 'running' | 'suspended' = 'running';
  resumable = true;
  resumes = 0;
  context() {
    return this.ctx;
  }
  bus() {
    return this.busNode;
  }
  resume() {
    this.resumes++;
    if (this.resumable) this.state = 'running';
    return Promise.resolve();
  }
  running() {
    return this.state === 'running';
  }
}
