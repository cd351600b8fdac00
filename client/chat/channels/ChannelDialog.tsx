import type { Channel } from '@jabberden/contract';
import { useState, type FormEvent } from 'react';
import { useStore } from 'zustand';
import { channelPath, navigate } from '../../core/routing/location.ts';
import { dialogStore } from '../../core/stores/dialogs.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { Button } from '../../core/ui/Button.tsx';
import { SmallDialog } from '../../core/ui/dialogs.tsx';
import { Field, FormError, FormFields, SubmitButton } from '../../core/ui/form.tsx';
import { composerRequests } from '../seams.ts';
import { createChannel, updateChannel, type ChannelActionDeps } from './actions.ts';
import { CHANNEL_DIALOG, CHANNEL_FIELDS, valuesOf, type ChannelFormErrors } from './form.ts';
import { channelActions } from './install.ts';

/** The one form of the create and the edit dialog; `channel` makes it the edit form. */
function ChannelForm({
  channel,
  deps,
  onSaved,
  onCancel,
}: {
  channel: Channel | null;
  deps: ChannelActionDeps;
  onSaved: (saved: Channel) => void;
  onCancel: () => void;
}) {
  const [values, setValues] = useState(() =>
    channel ? valuesOf(channel) : { name: '', topic: '' },
  );
  const [errors, setErrors] = useState<ChannelFormErrors>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setFailure(null);
    const outcome = channel
      ? await updateChannel(deps, channel.id, values)
      : await createChannel(deps, values);
    setBusy(false);
    if (outcome.ok) onSaved(outcome.channel);
    else if ('errors' in outcome) setErrors(outcome.errors);
    else setFailure(outcome.failure);
  };
  const edit = (field: 'name' | 'topic') => (value: string) => {
    setValues((v) => ({ ...v, [field]: value }));
    setErrors((e) => ({ ...e, [field]: undefined }));
  };

  return (
    <form onSubmit={(e) => void onSubmit(e)} noValidate>
      <FormFields busy={busy}>
        <Field
          label={CHANNEL_FIELDS.name.label}
          placeholder={CHANNEL_FIELDS.name.placeholder}
          maxLength={CHANNEL_FIELDS.name.maxLength}
          value={values.name}
          onValue={edit('name')}
          error={errors.name}
        />
        <Field
          label={CHANNEL_FIELDS.topic.label}
          description={CHANNEL_FIELDS.topic.help}
          rows={CHANNEL_FIELDS.topic.rows}
          maxLength={CHANNEL_FIELDS.topic.maxLength}
          value={values.topic}
          onValue={edit('topic')}
          error={errors.topic}
        />
        <FormError message={failure} />
        <div className="dialog-buttons">
          <Button className="btn btn-secondary" onClick={onCancel}>
            {CHANNEL_DIALOG.cancel}
          </Button>
          <SubmitButton busy={busy}>
            {channel ? CHANNEL_DIALOG.editSubmit : CHANNEL_DIALOG.createSubmit}
          </SubmitButton>
        </div>
      </FormFields>
    </form>
  );
}

/** The new-channel dialog, asked for through the dialog store; a new channel opens with its chat. */
export function NewChannelDialog({ deps = channelActions }: { deps?: ChannelActionDeps }) {
  const open = useStore(dialogStore, (s) => s.newChannel);
  const close = () => dialogStore.setState({ newChannel: false });
  return (
    <SmallDialog
      open={open}
      onClose={close}
      title={CHANNEL_DIALOG.createTitle}
      description={CHANNEL_DIALOG.createDescription}
    >
      {open && (
        <ChannelForm
          channel={null}
          deps={deps}
          onCancel={close}
          onSaved={(saved) => {
            close();
            navigate(channelPath(saved.id));
            uiStore.getState().showTab('chat');
            composerRequests.focus.emit(saved.id);
          }}
        />
      )}
    </SmallDialog>
  );
}

/** The edit dialog of one channel. */
export function EditChannelDialog({
  channel,
  onClose,
  deps = channelActions,
}: {
  channel: Channel;
  onClose: () => void;
  deps?: ChannelActionDeps;
}) {
  return (
    <SmallDialog open onClose={onClose} title={CHANNEL_DIALOG.editTitle(channel.name)}>
      <ChannelForm channel={channel} deps={deps} onSaved={onClose} onCancel={onClose} />
    </SmallDialog>
  );
}
