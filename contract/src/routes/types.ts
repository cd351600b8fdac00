// What a caller passes for each route and what it gets back, derived from the table.
import type { z } from 'zod';
import type { RouteName, Routes } from './table.ts';

/* eslint-disable @typescript-eslint/no-empty-object-type --
   a route without params, query or body has the empty object type as its input */

type Simplify<T> = { [K in keyof T]: T[K] } & {};

/** A file part: a Blob or File in a browser, anything with a size and type in Node. */
interface MultipartFile {
  readonly size: number;
  readonly type: string;
}

type Field<R, K extends string, Mode extends 'in' | 'out'> = R extends {
  [P in K]: infer S extends z.ZodType;
}
  ? Mode extends 'in'
    ? {} extends z.input<S>
      ? { [P in K]?: z.input<S> }
      : { [P in K]: z.input<S> }
    : { [P in K]: z.output<S> }
  : {};

type FilesOf<M> = M extends { files: infer F }
  ? { [K in keyof F as F[K] extends { optional: true } ? never : K]: MultipartFile } & {
      [K in keyof F as F[K] extends { optional: true } ? K : never]?: MultipartFile;
    }
  : never;

type Multipart<R, Mode extends 'in' | 'out'> = R extends { multipart: infer M }
  ? {
      multipart: Simplify<
        { files: Simplify<FilesOf<M>> } & (M extends { fields: infer S extends z.ZodType }
          ? { fields: Mode extends 'in' ? z.input<S> : z.output<S> }
          : {})
      >;
    }
  : {};

type InputOf<R, Mode extends 'in' | 'out'> = Simplify<
  Field<R, 'params', Mode> & Field<R, 'query', Mode> & Field<R, 'body', Mode> & Multipart<R, Mode>
>;

/** What a caller passes for a route: `params`, `query`, `body` and/or `multipart`. */
export type RouteInput<N extends RouteName> = InputOf<Routes[N], 'in'>;
/** The same after validation, defaults filled in (what a service handler receives). */
export type RouteParsedInput<N extends RouteName> = InputOf<Routes[N], 'out'>;
/** The validated answer of a 2xx response. */
export type RouteAnswer<N extends RouteName> = z.output<Routes[N]['answer']>;
export type RouteParams<N extends RouteName> = Routes[N] extends {
  params: infer S extends z.ZodType;
}
  ? z.input<S>
  : undefined;

/** Routes a member's client may call (all but the release publisher's). */
export type ClientRouteName = {
  [N in RouteName]: Routes[N]['access'] extends 'release' ? never : N;
}[RouteName];
