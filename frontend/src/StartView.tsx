export function StartView() {
  return (
    <main className="start-view">
      <h1>Kova MD</h1>
    </main>
  );
}
