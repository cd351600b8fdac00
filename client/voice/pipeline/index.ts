// The microphone pipeline, loaded when the microphone is first wanted.
export { pageMicOpener } from './platform.ts';
