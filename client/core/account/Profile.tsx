import { limits } from '@jabberden/contract';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { api, failureText, useApiMutation } from '../api/index.ts';
import { changeUser } from '../members/index.ts';
import { meOf, useSession, type UserWithEmail } from '../session/index.ts';
import { Avatar } from '../ui/Avatar.tsx';
import { Button } from '../ui/Button.tsx';
import { useReconnected } from '../ui/connection.ts';
import { useFocusNext } from '../ui/focus.ts';
import { Field, useFormState } from '../ui/form.tsx';
import { Placeholder } from '../ui/Placeholder.tsx';
import { toast } from '../ui/toast/toasts.ts';
import { checkDisplayName } from './checks.ts';
import { Card } from './parts.tsx';
import { preparePhoto } from './photo.ts';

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
  const form = useFormState({ name: me.displayName });
  const { values, edit } = form;
  // When the name changes elsewhere while the field still shows the old one, the field follows.
  const [shown, setShown] = useState(me.displayName);
  if (shown !== me.displayName) {
    setShown(me.displayName);
    if (values.name === shown) edit('name', me.displayName);
  }

  const save = useApiMutation('me.update', {
    via: (send) => changeUser(me.id, send),
    onSuccess: (user) => {
      edit('name', user.displayName);
      toast.success({ title: 'Naam opgeslagen' });
    },
    onError: (failure) => form.fail(failureText(failure), 'name'),
  });
  const busy = save.isPending;
  const changed = values.name.trim() !== me.displayName;

  function submit(event: FormEvent) {
    event.preventDefault();
    if (busy || !changed) return;
    const checked = checkDisplayName(values.name);
    if (!checked.ok) {
      form.showErrors({ name: checked.message });
      return;
    }
    save.mutate({ body: { displayName: checked.name } });
  }

  return (
    <form className="acct-name" ref={form.ref} onSubmit={submit} noValidate>
      <Field
        label="Naam"
        {...form.field('name')}
        maxLength={limits.displayNameMax}
        autoComplete="nickname"
      />
      {/* The photo has its own "Opslaan"; each says what it saves. */}
      <Button
        type="submit"
        className="btn btn-primary"
        aria-label="Naam opslaan"
        disabled={!changed}
        busy={busy}
      >
        Opslaan
      </Button>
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
  const input = useRef<HTMLInputElement>(null);
  // The preview and the idle step have different buttons: the focus moves with the step.
  const chooseButton = useRef<HTMLButtonElement>(null);
  const saveButton = useRef<HTMLButtonElement>(null);
  const focusNext = useFocusNext();
  // A newer choice wins over a preparation still running.
  const epoch = useRef(0);
  const previewUrl = state.step === 'preview' || state.step === 'uploading' ? state.url : null;
  useEffect(() => {
    if (!previewUrl) return;
    return () => URL.revokeObjectURL(previewUrl);
  }, [previewUrl]);
  useEffect(() => () => void epoch.current++, []);
  // An upload that failed for want of a connection may well work now.
  useReconnected(() =>
    setState((s) => (s.step === 'preview' && s.error ? { ...s, error: null } : s)),
  );

  const remove = useApiMutation('me.update', {
    via: (send) => changeUser(me.id, send),
    onSuccess: () => {
      // "Weghalen" goes with the photo.
      focusNext(() => chooseButton.current);
      toast.success({ title: 'Foto weggehaald' });
    },
    onError: (failure) => toast.error({ failure }),
  });

  const choose = () => input.current?.click();
  const backToIdle = () => {
    epoch.current++;
    setState({ step: 'idle' });
    focusNext(() => chooseButton.current);
  };

  async function picked(file: File | undefined) {
    if (!file) return;
    const mine = ++epoch.current;
    setState({ step: 'preparing' });
    const prepared = await preparePhoto(file);
    if (mine !== epoch.current) return;
    if (!prepared.ok) {
      setState({ step: 'failed', message: prepared.message });
      return;
    }
    setState({
      step: 'preview',
      file: prepared.file,
      url: URL.createObjectURL(prepared.file),
      error: null,
    });
    focusNext(() => saveButton.current);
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
      backToIdle();
      toast.success({ title: 'Nieuwe foto staat erop' });
    } catch (failure) {
      if (mine !== epoch.current) return;
      setState({ step: 'preview', file, url, error: failureText(failure) });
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
          <Button
            ref={saveButton}
            className="btn btn-primary btn-small"
            aria-label="Foto opslaan"
            busy={uploading}
            onClick={() => void save(state.file, state.url)}
          >
            Opslaan
          </Button>
          <Button className="btn btn-secondary btn-small" disabled={uploading} onClick={choose}>
            Andere kiezen
          </Button>
          <Button className="btn btn-secondary btn-small" disabled={uploading} onClick={backToIdle}>
            Laat maar
          </Button>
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
        <Button
          ref={chooseButton}
          className="btn btn-secondary btn-small"
          onClick={choose}
          busy={preparing}
        >
          {hasPhoto ? 'Andere foto' : 'Foto kiezen'}
        </Button>
        {hasPhoto && (
          <Button
            className="btn btn-secondary btn-small"
            onClick={() => remove.mutate({ body: { avatarFileId: null } })}
            busy={remove.isPending}
          >
            Weghalen
          </Button>
        )}
      </div>
    </div>
  );
}
