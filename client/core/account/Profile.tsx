import { limits } from '@jabberden/contract';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { api, failureText } from '../api/index.ts';
import { meOf, useSession, type UserWithEmail } from '../session/index.ts';
import { Avatar } from '../shell/Avatar.tsx';
import { Field } from '../signin/form.tsx';
import { Placeholder } from '../ui/Placeholder.tsx';
import { toast } from '../ui/toast/toasts.ts';
import { checkDisplayName } from './checks.ts';
import { Busy, Card } from './parts.tsx';
import { preparePhoto } from './photo.ts';
import { changeUser } from './userChange.ts';

export function Profile() {
  const me = useSession(meOf);
  return (
    <Card title="Profiel">
      {me ? (
        <div className="acct-profile">
          <PhotoEditor me={me} />
          <div className="acct-profile-fields">
            <NameForm me={me} />
            <div className="acct-row">
              <div>
                <div className="acct-row-label">Gebruikersnaam</div>
                <div className="acct-row-value">@{me.username}</div>
                <p className="field-hint">Daarmee log je in. Die blijft zo.</p>
              </div>
            </div>
            <div className="acct-row">
              <div>
                <div className="acct-row-label">E-mailadres</div>
                <div className="acct-row-value">{me.email}</div>
                <p className="field-hint">Jabberden stuurt hier nooit mail naartoe.</p>
              </div>
            </div>
          </div>
        </div>
      ) : (
        <Placeholder label="Profiel laden" bars={4} />
      )}
    </Card>
  );
}

function NameForm({ me }: { me: UserWithEmail }) {
  const [value, setValue] = useState(me.displayName);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // When the name changes elsewhere while the field still shows the old one, the field follows.
  const shown = useRef(me.displayName);
  useEffect(() => {
    const previous = shown.current;
    shown.current = me.displayName;
    setValue((v) => (v === previous ? me.displayName : v));
  }, [me.displayName]);

  const changed = value.trim() !== me.displayName;

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy || !changed) return;
    const checked = checkDisplayName(value);
    if (!checked.ok) {
      setError(checked.message);
      return;
    }
    setBusy(true);
    try {
      await changeUser(me.id, () => api('me.update', { body: { displayName: checked.name } }));
      setValue(checked.name);
      toast.success({ title: 'Naam opgeslagen' });
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <form className="acct-name" onSubmit={submit} noValidate>
      <Field
        label="Naam"
        value={value}
        maxLength={limits.displayNameMax}
        onValue={(v) => {
          setValue(v);
          setError(null);
        }}
        error={error ?? undefined}
        autoComplete="nickname"
      />
      <button
        type="submit"
        className="btn btn-primary"
        disabled={!changed || busy}
        aria-busy={busy || undefined}
      >
        {busy && <Busy />}
        Opslaan
      </button>
    </form>
  );
}

type PhotoStep =
  | { step: 'idle' }
  | { step: 'preparing' }
  | { step: 'preview'; file: File; url: string; error: string | null }
  | { step: 'uploading'; file: File; url: string; progress: number | null }
  | { step: 'failed'; message: string };

const HINT_IDLE = "Een vierkant uit het midden. Grote foto's maakt Jabberden eerst klein.";
const HINT_PREVIEW = 'Het midden van je foto, als vierkant. Zo komt hij erop.';

function PhotoEditor({ me }: { me: UserWithEmail }) {
  const [state, setState] = useState<PhotoStep>({ step: 'idle' });
  const [removing, setRemoving] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  // A newer choice wins over a preparation still running.
  const epoch = useRef(0);
  const previewUrl = state.step === 'preview' || state.step === 'uploading' ? state.url : null;
  useEffect(() => {
    if (!previewUrl) return;
    return () => URL.revokeObjectURL(previewUrl);
  }, [previewUrl]);
  useEffect(() => () => void epoch.current++, []);

  const choose = () => input.current?.click();

  async function picked(file: File | undefined) {
    if (!file) return;
    const mine = ++epoch.current;
    setState({ step: 'preparing' });
    const prepared = await preparePhoto(file);
    if (mine !== epoch.current) return;
    if (!prepared.ok) setState({ step: 'failed', message: prepared.message });
    else
      setState({
        step: 'preview',
        file: prepared.file,
        url: URL.createObjectURL(prepared.file),
        error: null,
      });
  }

  async function save(file: File, url: string) {
    const mine = ++epoch.current;
    setState({ step: 'uploading', file, url, progress: null });
    try {
      const uploaded = await api(
        'files.upload',
        { files: { file } },
        {
          onUploadProgress: ({ loaded, total }) => {
            if (mine !== epoch.current) return;
            setState({ step: 'uploading', file, url, progress: total ? loaded / total : null });
          },
        },
      );
      await changeUser(me.id, () => api('me.update', { body: { avatarFileId: uploaded.id } }));
      if (mine !== epoch.current) return;
      setState({ step: 'idle' });
      toast.success({ title: 'Nieuwe foto staat erop' });
    } catch (failure) {
      if (mine !== epoch.current) return;
      setState({ step: 'preview', file, url, error: failureText(failure) });
    }
  }

  async function remove() {
    setRemoving(true);
    try {
      await changeUser(me.id, () => api('me.update', { body: { avatarFileId: null } }));
      toast.success({ title: 'Foto weggehaald' });
    } catch (failure) {
      toast.error({ failure });
    } finally {
      setRemoving(false);
    }
  }

  const hasPhoto = me.avatarUrl !== null;
  const picker = (
    <input
      ref={input}
      type="file"
      accept="image/*"
      hidden
      onChange={(e) => {
        void picked(e.target.files?.[0]);
        e.target.value = '';
      }}
    />
  );

  if (state.step === 'preview' || state.step === 'uploading') {
    const uploading = state.step === 'uploading';
    return (
      <div className="acct-photo" role="group" aria-label="Foto">
        {picker}
        <div className="acct-photo-previews">
          <img
            className="acct-photo-square"
            src={state.url}
            width={64}
            height={64}
            alt="Je nieuwe foto, vierkant"
          />
          <img
            className="acct-photo-round"
            src={state.url}
            width={32}
            height={32}
            alt="Zo zie je eruit in de chat"
          />
        </div>
        {uploading ? (
          <div className="acct-progress-wrap">
            <div
              className="acct-progress"
              role="progressbar"
              aria-label="Foto uploaden"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={state.progress === null ? undefined : Math.round(state.progress * 100)}
            >
              <span style={{ width: `${Math.round((state.progress ?? 0) * 100)}%` }} />
            </div>
            <p className="field-hint">Uploaden…</p>
          </div>
        ) : state.error ? (
          <p className="field-error" role="alert">
            {state.error}
          </p>
        ) : (
          <p className="field-hint">{HINT_PREVIEW}</p>
        )}
        <div className="acct-buttons">
          <button
            type="button"
            className="btn btn-primary btn-small"
            disabled={uploading}
            onClick={() => void save(state.file, state.url)}
          >
            Opslaan
          </button>
          <button
            type="button"
            className="btn btn-secondary btn-small"
            disabled={uploading}
            onClick={choose}
          >
            Andere kiezen
          </button>
          <button
            type="button"
            className="btn btn-secondary btn-small"
            disabled={uploading}
            onClick={() => {
              epoch.current++;
              setState({ step: 'idle' });
            }}
          >
            Laat maar
          </button>
        </div>
      </div>
    );
  }

  const preparing = state.step === 'preparing';
  return (
    <div className="acct-photo" role="group" aria-label="Foto">
      {picker}
      <Avatar name={me.displayName} url={me.avatarUrl} size={64} />
      {state.step === 'failed' ? (
        <p className="field-error" role="alert">
          {state.message}
        </p>
      ) : (
        <p className="field-hint">{HINT_IDLE}</p>
      )}
      <div className="acct-buttons">
        <button
          type="button"
          className="btn btn-secondary btn-small"
          onClick={choose}
          disabled={preparing}
          aria-busy={preparing || undefined}
        >
          {preparing && <Busy />}
          {hasPhoto ? 'Andere foto' : 'Foto kiezen'}
        </button>
        {hasPhoto && (
          <button
            type="button"
            className="btn btn-secondary btn-small"
            onClick={() => void remove()}
            disabled={removing}
            aria-busy={removing || undefined}
          >
            Weghalen
          </button>
        )}
      </div>
    </div>
  );
}
