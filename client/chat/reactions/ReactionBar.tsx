import type { Reaction, User } from '@jabberden/contract';
import { useRef, useState } from 'react';
import { Tip } from '../../core/ui/Tip.tsx';
import { displayNameOf } from '../../core/members/names.ts';
import { EmojiPicker } from '../emoji/EmojiPicker.tsx';
import type { MountPicker } from '../emoji/load.ts';
import { canAddReaction, isMine, reactionLabel, reactionTooltip } from './rules.ts';
import type { ReactionActions } from './useReactions.ts';
import './reactions.css';

export const ADD_REACTION = 'Reactie toevoegen';

interface BarProps {
  reactions: readonly Reaction[];
  meId: string | null;
  users: Readonly<Record<string, User>>;
  actions: ReactionActions;
  loadPicker?: () => Promise<MountPicker>;
}

/** Under a message with reactions: a chip per emoji in the service's order, then "Reactie toevoegen". */
export function ReactionBar({ reactions, meId, users, actions, loadPicker }: BarProps) {
  if (reactions.length === 0) return null;
  return (
    <div className="rx-bar">
      {reactions.map((reaction) => {
        const names = reaction.userIds.map((id) => displayNameOf(users, id));
        return (
          <Tip key={reaction.emoji} text={reactionTooltip(names, reaction.emoji)}>
            <button
              type="button"
              className="rx-chip"
              aria-pressed={isMine(reaction, meId)}
              aria-label={reactionLabel(reaction, names)}
              onClick={() => actions.toggle(reaction.emoji)}
            >
              <span className="rx-emoji" aria-hidden="true">
                {reaction.emoji}
              </span>
              <span className="rx-count" aria-hidden="true">
                {reaction.count}
              </span>
            </button>
          </Tip>
        );
      })}
      {canAddReaction(reactions) && (
        <ReactionPickerButton className="rx-add" onPick={actions.add} loadPicker={loadPicker}>
          <span aria-hidden="true">+</span>
        </ReactionPickerButton>
      )}
    </div>
  );
}

/** A button that opens the picker in reaction mode; `onOpenChange` lets a toolbar stay up meanwhile. */
export function ReactionPickerButton({
  className,
  label = ADD_REACTION,
  onPick,
  onOpenChange,
  loadPicker,
  children,
}: {
  className: string;
  label?: string;
  onPick(emoji: string): void;
  onOpenChange?(open: boolean): void;
  loadPicker?: () => Promise<MountPicker>;
  children?: React.ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const change = (next: boolean) => {
    setOpen(next);
    onOpenChange?.(next);
  };
  return (
    <>
      <button
        ref={anchor}
        type="button"
        className={className}
        aria-label={children ? label : undefined}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => change(!open)}
      >
        {children ?? label}
      </button>
      {open && (
        <EmojiPicker
          mode="reaction"
          anchor={anchor}
          {...(loadPicker ? { load: loadPicker } : {})}
          onClose={() => change(false)}
          onPick={(emoji) => {
            change(false);
            onPick(emoji);
          }}
        />
      )}
    </>
  );
}
