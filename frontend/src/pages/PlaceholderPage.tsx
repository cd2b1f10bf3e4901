interface PlaceholderPageProps {
  testId: string;
  title: string;
}

/** Stands in for a page until its own content lands. */
export function PlaceholderPage({ testId, title }: PlaceholderPageProps) {
  return (
    <div data-testid={testId} className="flex flex-col gap-[1rem]">
      <h1 className="text-[12px] font-bold uppercase text-[#888888]">{title}</h1>
    </div>
  );
}
